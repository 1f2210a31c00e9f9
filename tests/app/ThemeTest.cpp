// The theme's colours: legible text on every control in both appearances, and widgets that take the
// appearance of the pane they end up in.
#include "Castwarden/ui/Theme.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/Widgets.h"
#include "support/IconPixels.h"
#include "support/Waits.h"

#include <cmath>
#include <memory>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Castwarden;
using UI::Appearance;
using UI::ColorRole;
using UI::Theme;

// Registering both enums as metatypes is what lets them be data-table columns through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Appearance)
Q_DECLARE_METATYPE(ColorRole)

namespace {

// Names the appearance in data-row titles; any value other than dark is named "light".
QString nameOf(Appearance appearance) {
    return appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Reads the colour of an icon's glyph as drawn at 14 by 14 pixels in the given mode (Normal unless
// asked), the size every check in this file uses.
QColor glyphColour(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return CastwardenTest::glyphColour(icon, QSize(14, 14), mode);
}

} // namespace

// Each slot with a _data twin runs once per row that twin adds. initTestCase runs once before all
// of them.
class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    // The theme is installed once, before any test, so every widget the tests build afterwards is
    // made under it.
    void initTestCase() { Theme::install(*qApp); }
    void contrastRatio_data();
    void contrastRatio();
    void controlTextIsLegible_data();
    void controlTextIsLegible();
    void disabledTextStaysApart_data();
    void disabledTextStaysApart();
    void widgetsTakeThePaneTheyAreAttachedTo();
    void makesTextLegibleOverItsFill_data();
    void makesTextLegibleOverItsFill();
    void scrollBarsLookAsFusionDrawsThem_data();
    void scrollBarsLookAsFusionDrawsThem();
    void toolbarsLookAsFusionDrawsThem();
    void placeholdersReadOnFieldsAndTheWindow_data();
    void placeholdersReadOnFieldsAndTheWindow();
    void tintedLabelsReadOverWhatTheyStandOn_data();
    void tintedLabelsReadOverWhatTheyStandOn();
    void kitButtonsDrawTheirGround();
};

// Black on white gives the maximum of 21, identical colours give 1, and swapping text and
// background changes nothing. For the translucent row, black at alpha 128 over white blends to
// about (127, 127, 127), whose ratio to white is about 4.0.
void ThemeTest::contrastRatio_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
    QTest::newRow("either way round") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("mid grey on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    // Half-transparent black over white reads as the grey it blends to.
    QTest::newRow("translucent text") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
}

// The 0.02 tolerance covers expected values given to two places, such as 4.54. On failure the
// actual ratio is printed.
void ThemeTest::contrastRatio() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(Theme::contrastRatio(text, background) - ratio) < 0.02,
             qPrintable(QString::number(Theme::contrastRatio(text, background))));
}

// Adds rows titled "light: button", "dark: button" and so on: palette role pairs, white on the
// accent, and primary text over three pane backgrounds, for each appearance.
void ThemeTest::controlTextIsLegible_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QPalette palette = Theme::palette(appearance);
        const auto row = [&](const char* what, QColor text, QColor background) {
            QTest::addRow("%s: %s", qPrintable(nameOf(appearance)), what) << text << background;
        };
        const auto roles = [&](const char* what, QPalette::ColorRole text, QPalette::ColorRole background) {
            row(what, palette.color(text), palette.color(background));
        };
        roles("button", QPalette::ButtonText, QPalette::Button);
        roles("window text", QPalette::WindowText, QPalette::Window);
        roles("field text", QPalette::Text, QPalette::Base);
        roles("highlighted entry", QPalette::HighlightedText, QPalette::Highlight);
        roles("tool tip", QPalette::ToolTipText, QPalette::ToolTipBase);
        // accentFill takes no appearance, so this row pairs white with the same fill on both
        // passes.
        row("prominent button and chosen segment", Qt::white, Theme::accentFill());
        // The label levels the panes draw on their backgrounds.
        for (const ColorRole background :
             {ColorRole::windowBackground, ColorRole::controlBackground, ColorRole::textBackground})
            row("primary label", Theme::color(ColorRole::primaryText, appearance),
                Theme::color(background, appearance));
        // Secondary text is checked only in the dark appearance, and there also over the
        // under-page background.
        if (appearance == Appearance::dark)
            for (const ColorRole background : {ColorRole::windowBackground, ColorRole::controlBackground,
                                               ColorRole::textBackground, ColorRole::underPageBackground})
                row("secondary label", Theme::color(ColorRole::secondaryText, appearance),
                    Theme::color(background, appearance));
    }
}

// Every pair must reach Theme::legibleContrast. The failure message shows the ratio to two
// decimals.
void ThemeTest::controlTextIsLegible() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    const double ratio = Theme::contrastRatio(text, background);
    QVERIFY2(ratio >= Theme::legibleContrast, qPrintable(QString::number(ratio, 'f', 2)));
}

void ThemeTest::disabledTextStaysApart_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

void ThemeTest::disabledTextStaysApart() {
    QFETCH(Appearance, appearance);
    // A disabled control reads as disabled: clearly dimmer than an enabled one, yet still there.
    const QPalette palette = Theme::palette(appearance);
    // Both ratios are measured over the disabled button fill, so only the text colour differs
    // between them.
    const QColor fill = palette.color(QPalette::Disabled, QPalette::Button);
    const double enabled = Theme::contrastRatio(palette.color(QPalette::Active, QPalette::ButtonText), fill);
    const double disabled =
        Theme::contrastRatio(palette.color(QPalette::Disabled, QPalette::ButtonText), fill);
    QVERIFY(disabled < enabled / 1.5);
    QVERIFY(disabled >= 2.0);
}

void ThemeTest::widgetsTakeThePaneTheyAreAttachedTo() {
    // Relies on the application being light here. The tests in this file that change the
    // appearance set it back to light at their end.
    QCOMPARE(Theme::applicationAppearance(), Appearance::light);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new QWidget(&window);
    layout->addWidget(pane);
    auto* paneLayout = new QVBoxLayout(pane);
    // Only the pane is scoped dark; the window around it stays in the application's light
    // appearance.
    Theme::setAppearanceScope(pane, Appearance::dark);
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));

    // Made apart, as the inspector makes its rows, then attached under the dark pane.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    auto* label = new UI::PlainLabel(QStringLiteral("Short Version"));
    label->setTint(UI::Tint::of(ColorRole::secondaryText));
    holderLayout->addWidget(label);
    QPushButton* bordered = UI::makeButton(QStringLiteral("Copy Link"), UI::ButtonStyle::bordered,
                                           UI::Symbol("doc.on.doc"), holder);
    QPushButton* borderless =
        UI::makeButton({}, UI::ButtonStyle::borderless, UI::Symbol("doc.on.doc"), holder, true);
    holderLayout->addWidget(bordered);
    holderLayout->addWidget(borderless);
    // A tinted label reads over what it stands on: here the window of each appearance.
    const auto secondaryOn = [](Appearance appearance) {
        // The expected colour is what legibleText makes of secondary text over that appearance's
        // window background, not the bare role colour.
        return UI::legibleText(Theme::color(ColorRole::secondaryText, appearance),
                               Theme::color(ColorRole::windowBackground, appearance));
    };
    // While the holder has no parent, the label takes the application's light appearance.
    QCOMPARE(label->palette().color(QPalette::WindowText), secondaryOn(Appearance::light));
    // The scope reaches the newly attached widgets only once events are processed; the checks that
    // follow depend on that pass.
    paneLayout->addWidget(holder);
    holder->show();
    QCoreApplication::processEvents();

    QCOMPARE(label->palette().color(QPalette::WindowText), secondaryOn(Appearance::dark));
    QCOMPARE(bordered->palette().color(QPalette::Button),
             Theme::palette(Appearance::dark).color(QPalette::Button));
    // Glyph lightness above 0.7 on both button kinds shows that the symbols were redrawn for the
    // dark pane.
    QVERIFY(glyphColour(bordered->icon()).lightnessF() > 0.7);
    QVERIFY(glyphColour(borderless->icon()).lightnessF() > 0.7);
    // The disabled glyph must be less than half as opaque as the normal one.
    QVERIFY(glyphColour(bordered->icon(), QIcon::Disabled).alpha() <
            glyphColour(bordered->icon()).alpha() / 2);

    // The pane back in the window's appearance: the same widgets follow.
    Theme::setAppearanceScope(pane, std::nullopt);
    // Once the scope is cleared, the events processed here are what carry the window's light
    // appearance back down to the label and buttons.
    QCoreApplication::processEvents();
    QCOMPARE(label->palette().color(QPalette::WindowText), secondaryOn(Appearance::light));
    // In light, the glyph must be dark, below 0.3 lightness.
    QVERIFY(glyphColour(bordered->icon()).lightnessF() < 0.3);
}

void ThemeTest::makesTextLegibleOverItsFill_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("changes");
    const QColor darkCard = Theme::color(ColorRole::windowBackground, Appearance::dark);
    const QColor lightCard = Theme::color(ColorRole::windowBackground, Appearance::light);
    // An 11% wash of the role colour, flattened over the card, gives an opaque fill to test the
    // role colour against.
    const auto tinted = [](ColorRole role, Appearance appearance, const QColor& card) {
        return UI::flattened(UI::withOpacity(Theme::color(role, appearance), 0.11), card);
    };
    // White on the dark card already passes, so legibleOver must return it as is and changes is
    // false.
    QTest::newRow("already legible") << QColor(Qt::white) << darkCard << false;
    QTest::newRow("blue on its dark tint") << Theme::color(ColorRole::blue, Appearance::dark)
                                           << tinted(ColorRole::blue, Appearance::dark, darkCard) << true;
    QTest::newRow("purple on its dark tint") << Theme::color(ColorRole::purple, Appearance::dark)
                                             << tinted(ColorRole::purple, Appearance::dark, darkCard) << true;
    QTest::newRow("green on its light tint")
        << Theme::color(ColorRole::green, Appearance::light)
        << tinted(ColorRole::green, Appearance::light, lightCard) << true;
    // A plain card, with no tint; the row still expects legibleOver to alter the colour.
    QTest::newRow("translucent secondary on dark")
        << Theme::color(ColorRole::secondaryText, Appearance::dark) << darkCard << true;
}

void ThemeTest::makesTextLegibleOverItsFill() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, changes);
    // The result must reach smallTextContrast over the fill and be opaque.
    const QColor legible = Theme::legibleOver(text, background);
    QVERIFY2(Theme::contrastRatio(legible, background) >= Theme::smallTextContrast,
             qPrintable(QString::number(Theme::contrastRatio(legible, background), 'f', 2)));
    QCOMPARE(legible.alpha(), 255);
    // The comparison is against the text flattened over the background. A translucent colour that
    // only has its alpha folded in therefore counts as unchanged. The hue check after this applies
    // only above saturation 50 on Qt's 0 to 255 scale, where hue is meaningful.
    QCOMPARE(legible != UI::flattened(text, background), changes);
    // The hue stays, so a red badge still reads as red.
    if (text.hslSaturation() > 50)
        QVERIFY(std::abs(legible.hslHue() - text.hslHue()) <= 12);
}

// With range 0 to 100 and page step 40, the values 0, 30 and 100 put the slider at the top, part
// way, and at the end of its travel.
void ThemeTest::scrollBarsLookAsFusionDrawsThem_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("vertical, at the top") << Qt::Vertical << 0 << true;
    QTest::newRow("vertical, part way") << Qt::Vertical << 30 << true;
    QTest::newRow("vertical, at the end") << Qt::Vertical << 100 << true;
    QTest::newRow("vertical, disabled") << Qt::Vertical << 30 << false;
    QTest::newRow("horizontal, part way") << Qt::Horizontal << 60 << true;
}

// The theme keeps what a bar draws and copies it later: the copy, drawn a second time from what was
// kept, is what Fusion draws itself, in either appearance.
void ThemeTest::scrollBarsLookAsFusionDrawsThem() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, value);
    QFETCH(bool, enabled);
    // Declared before the bars so it outlives them, since setStyle does not take ownership of the
    // style. QVERIFY fails the test if Fusion cannot be created.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QScrollBar themed(orientation);
        QScrollBar plain(orientation);
        plain.setStyle(fusion.get());
        // Both bars get the same palette, range, value, state and size, so the style is the only
        // difference between them.
        for (QScrollBar* bar : {&themed, &plain}) {
            bar->setPalette(Theme::palette(appearance));
            bar->setRange(0, 100);
            bar->setPageStep(40);
            bar->setValue(value);
            bar->setEnabled(enabled);
            bar->resize(orientation == Qt::Vertical ? QSize(14, 300) : QSize(300, 14));
        }
        // Converting to ARGB32 makes the comparison independent of the format grab returns.
        const QImage expected = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The first grab draws, and the second comes from what the theme kept. Both must equal
        // Fusion's image pixel for pixel.
        for (int round = 0; round < 2; ++round)
            QCOMPARE(themed.grab().toImage().convertToFormat(QImage::Format_ARGB32), expected);
    }
}

// The theme draws a window's toolbar in pieces the engine fills on the painting thread: the pixels are
// those Fusion draws across the whole toolbar, in either appearance and at either scale.
void ThemeTest::toolbarsLookAsFusionDrawsThem() {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const qreal scale : {1.0, 2.0}) {
            // Slot 0 holds the themed toolbar and slot 1 the Fusion one.
            QImage drawn[2];
            for (const bool themed : {true, false}) {
                QMainWindow window;
                auto* toolbar = window.addToolBar(QStringLiteral("Tools"));
                // Only the plain toolbar is given Fusion; the themed one keeps the installed
                // style.
                if (!themed)
                    toolbar->setStyle(fusion.get());
                toolbar->setPalette(Theme::palette(appearance));
                window.resize(1000, 300);
                toolbar->resize(1000, 40);
                // Sized in device pixels, for example 2000 by 80 at scale 2. The pixel ratio set
                // next lets render paint in 1000 by 40 logical units.
                QImage image(QSize(1000, 40) * scale, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                // Starting transparent makes pixels the toolbar leaves untouched compare equal.
                image.fill(Qt::transparent);
                toolbar->render(&image);
                drawn[themed ? 0 : 1] = image;
            }
            QCOMPARE(drawn[0], drawn[1]);
        }
    }
}

void ThemeTest::placeholdersReadOnFieldsAndTheWindow_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::newRow("light") << Appearance::light;
    QTest::newRow("dark") << Appearance::dark;
}

void ThemeTest::placeholdersReadOnFieldsAndTheWindow() {
    QFETCH(Appearance, appearance);
    // Fainter than text, at 3:1 over a field's fill and over the window a field may let through.
    const QPalette palette = Theme::palette(appearance);
    const QColor placeholder = palette.color(QPalette::PlaceholderText);
    // The placeholder must reach placeholderContrast over both the field fill and the window.
    for (const QPalette::ColorRole ground : {QPalette::Base, QPalette::Window})
        QVERIFY2(Theme::contrastRatio(placeholder, palette.color(ground)) >= Theme::placeholderContrast,
                 qPrintable(placeholder.name() + QStringLiteral(" on ") + palette.color(ground).name()));
    // It must also stay fainter than ordinary text over the same field.
    QVERIFY(Theme::contrastRatio(placeholder, palette.color(QPalette::Base)) <
            Theme::contrastRatio(palette.color(QPalette::Text), palette.color(QPalette::Base)));
}

// 2 appearances times 6 text roles times 5 grounds gives 60 rows, titled, for example, "dark:
// green on scoped pane".
void ThemeTest::tintedLabelsReadOverWhatTheyStandOn_data() {
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<ColorRole>("text");
    QTest::addColumn<QString>("ground");
    const std::pair<ColorRole, const char*> texts[] = {
        {ColorRole::tertiaryText, "tertiary"},
        {ColorRole::secondaryText, "secondary"},
        {ColorRole::green, "green"},
        {ColorRole::orange, "orange"},
        {ColorRole::red, "red"},
        {ColorRole::blue, "blue"},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark})
        for (const auto& [role, name] : texts)
            for (const char* ground : {"window", "white box", "orange tint", "filled pane", "scoped pane"})
                QTest::addRow("%s: %s on %s", qPrintable(nameOf(appearance)), name, ground)
                    << appearance << role << QString::fromLatin1(ground);
}

void ThemeTest::tintedLabelsReadOverWhatTheyStandOn() {
    QFETCH(Appearance, appearance);
    QFETCH(ColorRole, text);
    QFETCH(QString, ground);
    Theme::setApplicationAppearance(appearance);
    const Appearance other = appearance == Appearance::dark ? Appearance::light : Appearance::dark;
    const auto colour = [](ColorRole role, Appearance in) { return Theme::color(role, in); };

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* holder = nullptr;
    // The defaults serve the "window" ground: the window's background, with the label in the
    // application's appearance.
    QColor expected = colour(ColorRole::windowBackground, appearance);
    Appearance labelAppearance = appearance;
    if (ground == QLatin1String("white box")) {
        auto* box = new UI::RoundedBox(&window);
        box->setFill(UI::Tint::of(ColorRole::textBackground));
        holder = box;
        expected = colour(ColorRole::textBackground, appearance);
    } else if (ground == QLatin1String("orange tint")) {
        auto* box = new UI::RoundedBox(&window);
        box->setFill(UI::Tint::of(ColorRole::orange, 0.16));
        holder = box;
        // The orange wash at 0.16 opacity is flattened over the window background, which expected
        // still holds at this point.
        expected = UI::flattened(UI::withOpacity(colour(ColorRole::orange, appearance), 0.16), expected);
    } else if (ground == QLatin1String("filled pane")) {
        holder = new QWidget(&window);
        UI::fillBackground(holder, ColorRole::underPageBackground);
        expected = colour(ColorRole::underPageBackground, appearance);
    } else if (ground == QLatin1String("scoped pane")) {
        holder = new QWidget(&window);
        // In the scoped pane both the ground and the colour asked for are read in the other
        // appearance, so labelAppearance follows.
        Theme::setAppearanceScope(holder, other);
        labelAppearance = other;
        expected = colour(ColorRole::windowBackground, other);
    } else {
        holder = new QWidget(&window);
    }
    layout->addWidget(holder);
    auto* holderLayout = new QVBoxLayout(holder);
    // Inside a plain container, as labels sit in rows.
    auto* row = new QWidget(holder);
    // The label sits two containers below the holder, so its colour must come from what the
    // holder's ancestors provide.
    holderLayout->addWidget(row);
    auto* rowLayout = new QVBoxLayout(row);
    auto* label = new UI::PlainLabel(QStringLiteral("Not checked"), row);
    label->setTint(UI::Tint::of(text));
    rowLayout->addWidget(label);
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));

    // Read after the window is exposed, when the label has taken the colour for where it stands.
    const QColor shown = label->palette().color(QPalette::WindowText);
    QVERIFY2(Theme::contrastRatio(shown, expected) >= Theme::legibleContrast,
             qPrintable(shown.name() + QStringLiteral(" on ") + expected.name() + QStringLiteral(": ") +
                        QString::number(Theme::contrastRatio(shown, expected), 'f', 2)));
    // The hue stays, so green still reads as green; a colour that already reads is left as it is.
    const QColor asked = colour(text, labelAppearance);
    // The hue must stay within 12 degrees only for saturated colours; near-greys have no stable
    // hue.
    if (asked.hslSaturation() > 50)
        QVERIFY(std::abs(shown.hslHue() - asked.hslHue()) <= 12);
    // A colour that already reaches textContrast must be shown exactly as it flattens over its
    // ground, with no adjustment.
    if (Theme::contrastRatio(asked, expected) >= Theme::textContrast)
        QCOMPARE(shown.rgb(), UI::flattened(asked, expected).rgb());
    Theme::setApplicationAppearance(Appearance::light);
}

// A prominent button is the accent, darker while pressed and the disabled button colour while
// disabled, with rounded corners; a borderless one leaves its ground as it was. In both appearances.
void ThemeTest::kitButtonsDrawTheirGround() {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::setApplicationAppearance(appearance);
        QWidget window;
        window.resize(300, 100);
        QPushButton* prominent = UI::makeButton(QStringLiteral("Install Update"), UI::ButtonStyle::prominent, {}, &window);
        QPushButton* borderless = UI::makeButton(QStringLiteral("Edit"), UI::ButtonStyle::borderless, {}, &window);
        // The ground alone: no focus ring over it.
        prominent->setFocusPolicy(Qt::NoFocus);
        // Each button is placed at its size hint, so the sampled pixels fall inside its own
        // ground.
        prominent->setGeometry(QRect(QPoint(10, 10), prominent->sizeHint()));
        borderless->setGeometry(QRect(QPoint(10, 60), borderless->sizeHint()));
        window.show();
        QVERIFY(CastwardenTest::waitForExposed(&window));
        // In the padding before the label, and the corner.
        const auto groundOf = [](QPushButton* button, int x = 6) {
            const QImage shot = button->grab().toImage();
            // Samples the pixel at x, halfway down (in the padding before the label), and the
            // corner pixel at (0, 0).
            return std::pair{shot.pixelColor(x, shot.height() / 2).rgb(), shot.pixelColor(0, 0).rgb()};
        };
        const QColor accent = Theme::accentFill();
        QCOMPARE(groundOf(prominent).first, accent.rgb());
        // The corner must differ from the accent, which shows the ground is rounded.
        QVERIFY(groundOf(prominent).second != accent.rgb());
        prominent->setDown(true);
        // darker(120) divides the colour's value by 1.2.
        QCOMPARE(groundOf(prominent).first, accent.darker(120).rgb());
        prominent->setDown(false);
        prominent->setEnabled(false);
        // While disabled, the ground is the palette's disabled button colour for this appearance.
        QCOMPARE(groundOf(prominent).first, Theme::palette(appearance).color(QPalette::Disabled, QPalette::Button).rgb());
        // One pixel in from the edge, a borderless button shows the window's own background.
        QCOMPARE(groundOf(borderless, 1).first, window.palette().color(QPalette::Window).rgb());
    }
    Theme::setApplicationAppearance(Appearance::light);
}

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
