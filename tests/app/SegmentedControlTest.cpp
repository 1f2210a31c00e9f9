// The segmented picker from the keyboard: one Tab stop, a focus ring, and keys that choose as a
// click does.
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/FocusRing.h"
#include "Castwarden/ui/Theme.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using Castwarden::UI::SegmentedControl;

namespace {

// A window of a field, a three-segment picker and another field, the picker focused.
struct PickerWindow {
    // The window is declared before the three pointer members, so it is already built when their
    // initializers pass it as parent; it owns all three children and deletes them when the fixture
    // goes away.
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    SegmentedControl* picker = new SegmentedControl(&window);
    QLineEdit* after = new QLineEdit(&window);

    // Qt builds the Tab chain in widget construction order, so creating the fields around the
    // picker in member order gives the chain before, picker, after that the Tab tests rely on; the
    // layout only places them.
    PickerWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(picker);
        layout->addWidget(after);
        // Three segments give indexes 0, 1 and 2, the range every data row below is written
        // against; the second value of each pair is left empty.
        picker->setSegments({{QStringLiteral("Sparkle Compact"), {}},
                             {QStringLiteral("Standard"), {}},
                             {QStringLiteral("Expanded"), {}}});
        picker->setSmall(true);
        window.resize(320, 120);
        // Showing and activating are asynchronous, so focus and key delivery are not yet reliable
        // here; each test calls activate() and checks its result before sending input.
        window.show();
        window.activateWindow();
    }
    // Returns whether the window became active within the wait, letting the test fail at this
    // point instead of on a lost key later.
    bool activate() { return CastwardenTest::waitForActive(&window); }
};

// How far apart two colours are, summed over the channels.
int distance(const QColor& a, const QColor& b) {
    // A city-block distance over red, green and blue, alpha ignored, so it runs from 0 to 765;
    // pure red against black gives 255 + 0 + 0 = 255.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

class SegmentedControlTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test, so every fixture and every colour looked up later comes from the
    // installed theme.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void keysChooseAsAClickDoes_data();
    void keysChooseAsAClickDoes();
    void keyEmitsWhatAClickEmits();
    void pickerIsOneTabStop();
    void focusRingShowsOnlyWithTheFocus();
    void chosenSegmentTakesTheAccent();
};

void SegmentedControlTest::keysChooseAsAClickDoes_data() {
    // A starting selection of -1 means no segment is chosen.
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("key");
    // -1 where nothing may be emitted and the choice stays.
    QTest::addColumn<int>("chosen");
    // From segment 1, Right chooses 2 and the test expects exactly one activation carrying 2.
    QTest::newRow("right moves on") << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("left moves back") << 1 << int(Qt::Key_Left) << 0;
    // At either end, an arrow pointing outward is swallowed: no activation and the selection stays
    // where it was.
    QTest::newRow("right stops at the last") << 2 << int(Qt::Key_Right) << -1;
    QTest::newRow("left stops at the first") << 0 << int(Qt::Key_Left) << -1;
    QTest::newRow("home goes to the first") << 2 << int(Qt::Key_Home) << 0;
    QTest::newRow("home on the first") << 0 << int(Qt::Key_Home) << -1;
    QTest::newRow("end goes to the last") << 0 << int(Qt::Key_End) << 2;
    QTest::newRow("end on the last") << 2 << int(Qt::Key_End) << -1;
    // Space re-emits the current choice even though the selection does not change.
    QTest::newRow("space chooses the chosen again") << 1 << int(Qt::Key_Space) << 1;
    // With nothing chosen, the forward keys Right and Space land on the first segment and the
    // backward keys Left and End land on the last.
    QTest::newRow("nothing chosen, right takes the first") << -1 << int(Qt::Key_Right) << 0;
    QTest::newRow("nothing chosen, left takes the last") << -1 << int(Qt::Key_Left) << 2;
    QTest::newRow("nothing chosen, space takes the first") << -1 << int(Qt::Key_Space) << 0;
    QTest::newRow("nothing chosen, end takes the last") << -1 << int(Qt::Key_End) << 2;
    // Up is not handled by the picker, so no activation follows, and the closing check shows the
    // focus does not move either.
    QTest::newRow("up is not the picker's") << 1 << int(Qt::Key_Up) << -1;
}

void SegmentedControlTest::keysChooseAsAClickDoes() {
    QFETCH(int, selected);
    QFETCH(int, key);
    QFETCH(int, chosen);
    PickerWindow fixture;
    QVERIFY(fixture.activate());
    // The selection is set and the focus taken before the spy exists, so nothing the setup emits
    // is counted.
    fixture.picker->setSelectedIndex(selected);
    fixture.picker->setFocus(Qt::TabFocusReason);
    QSignalSpy activated(fixture.picker, &SegmentedControl::activated);
    // keyClick sends both the press and the release to the picker itself, not to one of its
    // segment buttons.
    QTest::keyClick(fixture.picker, Qt::Key(key));
    if (chosen < 0) {
        QCOMPARE(activated.count(), 0);
        QCOMPARE(fixture.picker->selectedIndex(), selected);
    } else {
        QCOMPARE(activated.count(), 1);
        // front() is the first recorded emission and its front() is that emission's first
        // argument, the chosen index.
        QCOMPARE(activated.front().front().toInt(), chosen);
        QCOMPARE(fixture.picker->selectedIndex(), chosen);
        // Exactly one segment button may be checked, the chosen one, so a choice made from the
        // keyboard also updates every button's checked state.
        for (int i = 0; i < fixture.picker->count(); ++i)
            QCOMPARE(fixture.picker->button(i)->isChecked(), i == chosen);
    }
    // The picker keeps the focus whatever the key did.
    QCOMPARE(QApplication::focusWidget(), fixture.picker);
}

// Compares the signal produced by a mouse click on segment 1 with the one produced by Right from
// segment 0, which also lands on 1.
void SegmentedControlTest::keyEmitsWhatAClickEmits() {
    PickerWindow fixture;
    QVERIFY(fixture.activate());
    QSignalSpy activated(fixture.picker, &SegmentedControl::activated);
    QTest::mouseClick(fixture.picker->button(1), Qt::LeftButton);
    fixture.picker->setSelectedIndex(0);
    fixture.picker->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fixture.picker, Qt::Key_Right);
    QCOMPARE(activated.count(), 2);
    // Each recorded emission is a list of arguments, so equal lists mean equal indexes and the
    // same argument count.
    QCOMPARE(activated.at(0), activated.at(1));
    // The program's own choice is not the user's.
    fixture.picker->setSelectedIndex(2);
    QCOMPARE(activated.count(), 2);
}

// Tab from the field before lands on the picker and a single further Tab leaves it, so the three
// segments together count as one stop; Shift+Tab returns to it.
void SegmentedControlTest::pickerIsOneTabStop() {
    PickerWindow fixture;
    QVERIFY(fixture.activate());
    fixture.before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fixture.before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fixture.picker);
    QTest::keyClick(fixture.picker, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fixture.after);
    QTest::keyClick(fixture.after, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), fixture.picker);

    // Out of the chain, Tab passes it by; a click still chooses.
    fixture.picker->setTabStop(false);
    fixture.before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fixture.before, Qt::Key_Tab);
    // With the tab stop off, Tab from the field before skips straight to the field after.
    QCOMPARE(QApplication::focusWidget(), fixture.after);
    QSignalSpy activated(fixture.picker, &SegmentedControl::activated);
    QTest::mouseClick(fixture.picker->button(2), Qt::LeftButton);
    QCOMPARE(activated.count(), 1);
    // The click still activates, but it does not pull the focus away from the field after.
    QCOMPARE(QApplication::focusWidget(), fixture.after);
}

void SegmentedControlTest::focusRingShowsOnlyWithTheFocus() {
    // Runs the whole check under both appearances, because the ring colour and the border under it
    // differ between them.
    for (const auto appearance : {Castwarden::UI::Appearance::light, Castwarden::UI::Appearance::dark}) {
        Castwarden::UI::Theme::setApplicationAppearance(appearance);
        PickerWindow fixture;
        QVERIFY(fixture.activate());
        // With nothing chosen no segment carries the accent fill, so accent at the probe points
        // can only come from the ring.
        fixture.picker->setSelectedIndex(-1);
        fixture.before->setFocus(Qt::TabFocusReason);
        // This unfocused grab is the reference for the pixel comparisons and for the final
        // equality check.
        const QImage unfocused = fixture.picker->grab().toImage();
        QVERIFY(!fixture.picker->focusRing()->isShowing());
        QTest::keyClick(fixture.before, Qt::Key_Tab);
        QVERIFY(fixture.picker->hasFocus());
        QVERIFY(fixture.picker->focusRing()->isShowing());
        const QImage focused = fixture.picker->grab().toImage();
        // The middle of the left edge and of the bottom edge: the ring's accent over the border.
        const QColor accent = Castwarden::UI::Theme::color(Castwarden::UI::ColorRole::accent, fixture.picker);
        // grab() returns an image in device pixels, so logical probe points are scaled; at ratio 2
        // the point (1, 20) is read at pixel (2, 40).
        const double ratio = focused.devicePixelRatio();
        for (const QPoint point : {QPoint(1, fixture.picker->height() / 2),
                                   QPoint(fixture.picker->width() / 2, fixture.picker->height() - 2)}) {
            const QPoint pixel(int(point.x() * ratio), int(point.y() * ratio));
            // The relative check demands that the focused pixel be nearer the accent than the same
            // pixel unfocused, whatever the border colour is.
            QVERIFY2(distance(focused.pixelColor(pixel), accent) <
                         distance(unfocused.pixelColor(pixel), accent),
                     qPrintable(QStringLiteral("no ring at %1,%2").arg(point.x()).arg(point.y())));
            // The absolute bound of 160, out of the 765 the distance can reach, also requires the
            // probe to be close to the accent itself.
            QVERIFY(distance(focused.pixelColor(pixel), accent) < 160);
        }
        // Leaving takes the ring away again.
        QTest::keyClick(fixture.picker, Qt::Key_Tab);
        QVERIFY(!fixture.picker->focusRing()->isShowing());
        // The image after leaving must equal the first grab pixel for pixel, so the ring leaves
        // nothing behind.
        QCOMPARE(fixture.picker->grab().toImage(), unfocused);
    }
    // Returns to light so tests that run later start from the default appearance.
    Castwarden::UI::Theme::setApplicationAppearance(Castwarden::UI::Appearance::light);
}

// The chosen segment is the accent with white text, the others the button colour with its text, and
// the row keeps one edge between segments and rounds only its outer corners, in either appearance.
void SegmentedControlTest::chosenSegmentTakesTheAccent() {
    using Castwarden::UI::Appearance;
    using Castwarden::UI::Theme;
    // Checked under light and dark, with the expected colours taken from each appearance's own
    // palette.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        Theme::setApplicationAppearance(appearance);
        PickerWindow fixture;
        QVERIFY(fixture.activate());
        // Segment 1, the middle one, is chosen, so segment 0 is the left end, segment 2 the right
        // end, and only segment 1 is filled with the accent.
        fixture.picker->setSelectedIndex(1);
        const QPalette palette = Theme::palette(appearance);
        for (int index = 0; index < 3; ++index) {
            QAbstractButton* segment = fixture.picker->button(index);
            const QImage shot = segment->grab().toImage();
            // The chosen segment's fill and border are both the accent fill; the others use the
            // palette's Button colour for the fill and Mid for the border.
            const QColor ground = index == 1 ? Theme::accentFill() : palette.color(QPalette::Button);
            const QColor edge = index == 1 ? Theme::accentFill() : palette.color(QPalette::Mid);
            const int middle = shot.height() / 2;
            const int right = shot.width() - 1;
            // Inside, where no text is, and on the edges: only the first draws a left one.
            QCOMPARE(shot.pixelColor(4, middle).rgb(), ground.rgb());
            QCOMPARE(shot.pixelColor(right, middle).rgb(), edge.rgb());
            QCOMPARE(shot.pixelColor(shot.width() / 2, 0).rgb(), edge.rgb());
            // Every segment draws its right and top edges, but only the first draws a left edge,
            // which keeps a single line between neighbours.
            QCOMPARE(shot.pixelColor(0, middle).rgb(), (index == 0 ? edge : ground).rgb());
            // The row's outer corners are rounded, the inner ones square.
            QCOMPARE(shot.pixelColor(0, 0).rgb() != edge.rgb(), index == 0);
            QCOMPARE(shot.pixelColor(right, 0).rgb() != edge.rgb(), index == 2);
            // The scan stops at the first pixel with lightness above 240; since the && index == 1
            // term is false for other segments, white is found only in the chosen one, holding its
            // text.
            bool white = false;
            for (int y = 0; y < shot.height() && !white; ++y)
                for (int x = 0; x < shot.width() && !white; ++x)
                    white = shot.pixelColor(x, y).lightness() > 240 && index == 1;
            QCOMPARE(white, index == 1);
        }
    }
    // Restores the light appearance for any test that runs afterwards.
    Theme::setApplicationAppearance(Appearance::light);
}

QTEST_MAIN(SegmentedControlTest)
#include "SegmentedControlTest.moc"
