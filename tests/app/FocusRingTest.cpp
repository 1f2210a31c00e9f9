// The focus ring over a widget that stands for another: a frameless field's box, a view whose focus
// goes to an inner proxy.
#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/Widgets.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using Castwarden::UI::Appearance;
using Castwarden::UI::FocusRing;
using Castwarden::UI::Theme;

class FocusRingTest : public QObject {
    Q_OBJECT

private slots:
    // Installs the theme on the application once, before any test function runs, so every ring and
    // button below draws with its colors.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void ringFollowsTheWidgetItStandsFor();
    void ringStandsOutOnAnAccentFill_data();
    void ringStandsOutOnAnAccentFill();
};

void FocusRingTest::ringFollowsTheWidgetItStandsFor() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Before"), &window);
    auto* box = new QWidget(&window);
    auto* field = new QLineEdit(box);
    (new QVBoxLayout(box))->addWidget(field);
    // A view whose focus lands on an inner widget, as a web view's does.
    auto* view = new QWidget(&window);
    auto* inner = new QLineEdit(view);
    (new QVBoxLayout(view))->addWidget(inner);
    // Focus given to view lands on inner, so the view's ring has to show while inner holds focus,
    // not the view itself.
    view->setFocusProxy(inner);
    layout->addWidget(button);
    layout->addWidget(box);
    layout->addWidget(view);
    // The box's ring is handed field as the widget whose focus it follows; the view's ring gets
    // none, and the checks below show it following the view's focus proxy instead.
    const FocusRing* boxRing = FocusRing::attach(box, 7, field);
    const FocusRing* viewRing = FocusRing::attach(view, 0);
    window.show();
    window.activateWindow();
    // Keyboard focus only moves inside the active window, so the Tab presses below need the window
    // active first.
    QVERIFY(CastwardenTest::waitForActive(&window));

    // Reads both rings as one pair, so each step pins both at once, e.g. (true, false) while field
    // has focus.
    const auto showing = [&] { return std::pair{boxRing->isShowing(), viewRing->isShowing()}; };
    button->setFocus(Qt::TabFocusReason);
    QCOMPARE(showing(), std::pair(false, false));
    // Tab goes from button to field, because box follows button in the layout and field is the
    // only widget inside box.
    QTest::keyClick(button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(showing(), std::pair(true, false));
    // The ring covers all of box, not just the field inside it.
    QCOMPARE(boxRing->geometry(), box->rect());
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), inner);
    QCOMPARE(showing(), std::pair(false, true));
    // The size of its target when that changes.
    window.resize(window.width() + 40, window.height() + 40);
    // The larger window reaches view through its layout, so this comparison waits for the ring's
    // new size rather than checking once.
    CW_TRY_COMPARE(viewRing->geometry(), view->rect());
    button->setFocus(Qt::MouseFocusReason);
    QCOMPARE(showing(), std::pair(false, false));
}

void FocusRingTest::ringStandsOutOnAnAccentFill_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

void FocusRingTest::ringStandsOutOnAnAccentFill() {
    QFETCH(Appearance, appearance);
    // Switches the whole application's appearance; the last line sets it back to light so the next
    // row starts from light.
    Theme::setApplicationAppearance(appearance);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPushButton* button = Castwarden::UI::makeButton(QStringLiteral("Install Update"),
                                                     Castwarden::UI::ButtonStyle::prominent, {}, &window);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    QVERIFY(CastwardenTest::waitForActive(&window));
    button->setFocus(Qt::TabFocusReason);
    // The prominent button carries its ring as a child, found here and waited on until it shows.
    CW_TRY_VERIFY(button->findChild<FocusRing*>()->isShowing());

    // Along the top edge, away from the corners: the ring, then its inner line, then the fill.
    const QImage drawn = button->grab().toImage();
    // The middle column of the top edge keeps clear of the rounded corners.
    const int x = drawn.width() / 2;
    const QColor outer = drawn.pixelColor(x, 0);
    const QColor inner = drawn.pixelColor(x, 2);
    // Half the height minus a quarter, about a quarter down: a 28-pixel button gives 14 - 7 = 7,
    // inside the fill and below the ring.
    const QColor fill = drawn.pixelColor(x, drawn.height() / 2 - drawn.height() / 4);
    const QColor around = Theme::color(Castwarden::UI::ColorRole::windowBackground, appearance);
    QCOMPARE(fill.rgb(), Theme::accentFill().rgb());
    // Each side of the ring needs a contrast of at least 3: the outer pixel against the window
    // background, the inner line against the accent fill.
    QVERIFY2(Theme::contrastRatio(outer, around) >= 3, qPrintable(outer.name()));
    QVERIFY2(Theme::contrastRatio(inner, fill) >= 3, qPrintable(inner.name()));
    Theme::setApplicationAppearance(Appearance::light);
}

QTEST_MAIN(FocusRingTest)
#include "FocusRingTest.moc"
