// The action row: Older and Newer at the ends of the feed, the release menu and its fitted title.
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "PreviewPaneFixture.h"
#include "support/Waits.h"

#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <limits>

using namespace Castwarden;
using namespace PreviewPaneFixture;
using CastwardenKit::SparkleEnclosure;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using PreviewTestSamples::feedOf;
using PreviewTestSamples::makeApp;
using PreviewTestSamples::makeRelease;

// The test class run through PreviewPaneFixture::run. QTest calls fitsTheMenuTitle once for each
// row of fitsTheMenuTitle_data.
class ReleaseActionRowTest : public QObject {
    Q_OBJECT

private slots:
    void enablesNavigationAtTheEnds();
    void releaseMenuScrollsInOneColumn();
    void fitsTheMenuTitle_data();
    void fitsTheMenuTitle();
};

// Checks navigation at the ends of the feed, first with one release and then with three, plus the
// row, menu and counter models for those releases.
void ReleaseActionRowTest::enablesNavigationAtTheEnds() {
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    // The enclosure's URL holds only spaces. The row model still reports it as the download URL.
    SparkleRelease only = makeRelease("2.1", "2.1");
    only.enclosure = SparkleEnclosure{};
    only.enclosure->url = "   ";
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({only})));
    // Older and Newer follow the window's commands, as the menu's items do.
    SparklePreviewPane pane(state.selection(), state.commands());
    auto* older = child<QPushButton>(&pane, "olderButton");
    auto* newer = child<QPushButton>(&pane, "newerButton");
    // Processes pending events before reading the buttons, so their enabled state reflects the
    // state change just made.
    const auto enabled = [&] {
        QCoreApplication::processEvents();
        return std::pair(older->isEnabled(), newer->isEnabled());
    };
    // With a single release the pane is at both ends, so Older and Newer are both disabled.
    QCOMPARE(enabled(), std::pair(false, false));
    QCOMPARE(older->toolTip(), QStringLiteral("Previous (older) release in feed (Ctrl+[)"));
    QCOMPARE(newer->toolTip(), QStringLiteral("Next (newer) release in feed (Ctrl+])"));
    // Version and build are both "2.1" here. The version text gets a "v" prefix, and no build text
    // is given.
    ReleaseActionRowModel row = PreviewModel::actionRowModel(only);
    QCOMPARE(row.versionText, QStringLiteral("v2.1"));
    QVERIFY(!row.buildText);
    QCOMPARE(row.downloadURL,
             std::optional<QString>(QStringLiteral("   "))); // shown, though it will not open
    // Entries for selected index 0 of the one-release feed: a single entry, marked checked.
    const std::vector<ReleaseMenuEntry> single =
        PreviewModel::menuEntries(*state.currentLoadState().feed(), 0);
    QCOMPARE(single.size(), 1u);
    QVERIFY(single[0].checked);

    // The feed is built as 1.3/3, 1.2/2, 1.1/1, so index 0 is 1.3. Older moves toward index 2, and
    // Newer toward 0.
    std::vector<SparkleRelease> items;
    for (int build = 3; build >= 1; --build)
        items.push_back(makeRelease("1." + std::to_string(build), std::to_string(build)));
    // A default enclosure has an empty URL, so unlike the all-space URL above, the row gives no
    // download URL.
    items[1].enclosure = SparkleEnclosure{}; // an empty URL: no download buttons
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf(items)));
    QCOMPARE(enabled(), std::pair(true, false));
    row = PreviewModel::actionRowModel(items[0]);
    QCOMPARE(row.buildText, std::optional<QString>(QStringLiteral("(3)")));
    QVERIFY(!PreviewModel::actionRowModel(items[1]).downloadURL);
    // Older clicks move the index 0→1 (both enabled), then 1→2 (Older disabled). The third click
    // is ignored.
    older->click();
    QCOMPARE(state.currentReleaseIndex(), 1);
    QCOMPARE(enabled(), std::pair(true, true));
    older->click();
    QCOMPARE(enabled(), std::pair(false, true));
    older->click(); // disabled: stays on the last
    QCOMPARE(state.currentReleaseIndex(), 2);
    // Each label is "#position: version (build)", counted from 1. Only the entry at index 2 is
    // checked.
    const std::vector<ReleaseMenuEntry> entries =
        PreviewModel::menuEntries(*state.currentLoadState().feed(), 2);
    QCOMPARE(entries.size(), 3u);
    QCOMPARE(entries[0].label, QStringLiteral("#1: v1.3 (3)"));
    QVERIFY(!entries[0].checked && !entries[1].checked && entries[2].checked);
    // Newer steps back from index 2 to 1.
    newer->click();
    QCOMPARE(state.currentReleaseIndex(), 1);

    // A stored index past the end shows the last item, counted from 1.
    StateSeeding::setReleaseIndex(state, app.id, 40);
    // With the stored index 40 and only three items, the counter clamps to the last item and shows
    // "3 / 3".
    const WindowCardModel card = PreviewModel::windowCardModel(
        state.selection(), app, *state.currentLoadState().feed(), items[2], 600);
    QCOMPARE(card.counter, QStringLiteral("3 / 3"));
}

// Builds a feed of 300 releases. The menu must list them all in one column no taller than the
// screen's available height: every action shares one x position.
void ReleaseActionRowTest::releaseMenuScrollsInOneColumn() {
    const TrackedApp app = makeApp("Long");
    std::vector<SparkleRelease> items;
    for (int build = 300; build >= 1; --build)
        items.push_back(makeRelease("1." + std::to_string(build), std::to_string(build)));
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf(items)));
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(900, 700);
    pane.show();
    QVERIFY(CastwardenTest::waitForExposed(&pane));
    // The same menu object is checked after the keyboard opens it below, so the button and
    // populatedMenu share it.
    ReleaseActionRow* row = child<SparkleWindowCard>(&pane, "sparkleWindowCard")->actionRow();
    QMenu* menu = row->populatedMenu();
    menu->popup(pane.mapToGlobal(QPoint(0, 0)));
    QVERIFY(CastwardenTest::waitForExposed(menu));

    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 300);
    QVERIFY(menu->height() <= menu->screen()->availableGeometry().height());
    const int column = menu->actionGeometry(actions.first()).x();
    for (QAction* action : actions)
        QCOMPARE(menu->actionGeometry(action).x(), column);

    menu->close();
    CW_TRY_VERIFY(!menu->isVisible());

    // Opened from the keyboard, the menu starts at the shown release and goes on from there.
    StateSeeding::setReleaseIndex(state, app.id, 150);
    // Pressing Space on the focused button opens the menu. The active entry is 150, the index just
    // seeded, and it lies inside the menu's visible area. Down then moves to entry 151.
    QWidget* button = child<QWidget>(&pane, "releaseMenuButton");
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    CW_TRY_VERIFY(menu->isVisible());
    const QList<QAction*> entries = menu->actions();
    QCOMPARE(menu->activeAction(), entries.at(150));
    QVERIFY(menu->rect().contains(menu->actionGeometry(entries.at(150))));
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction(), entries.at(151));
    menu->close();
    CW_TRY_VERIFY(!menu->isVisible());
    // Reopened with popup rather than the keyboard, so the keys below start from a freshly shown
    // menu.
    menu->popup(pane.mapToGlobal(QPoint(0, 0)));
    QVERIFY(CastwardenTest::waitForExposed(menu));

    // The keys reach the last entry and bring it into view; choosing it selects that release.
    QTest::keyClick(menu, Qt::Key_End);
    QCOMPARE(menu->activeAction(), entries.last());
    QVERIFY(menu->rect().contains(menu->actionGeometry(entries.last())));
    QTest::keyClick(menu, Qt::Key_Home);
    QCOMPARE(menu->activeAction(), entries.first());
    QVERIFY(menu->rect().contains(menu->actionGeometry(entries.first())));
    // Pressing End then Return chooses the 300th entry, and the state's index becomes 299. Menu
    // order therefore matches feed order.
    QTest::keyClick(menu, Qt::Key_End);
    QTest::keyClick(menu, Qt::Key_Return);
    CW_TRY_COMPARE(state.currentReleaseIndex(), 299);
}

// Each row gives a version and build, the room as a fraction of the full title's width, and the
// text the fitted title must start and end with, plus the build's start.
void ReleaseActionRowTest::fitsTheMenuTitle_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    // The room, in widths of the full title: 1 is exactly enough.
    QTest::addColumn<double>("room");
    QTest::addColumn<QString>("versionStart");
    QTest::addColumn<QString>("versionEnd");
    QTest::addColumn<QString>("shownBuild");
    // longWord(36) runs a to z and then a to j with no break, so the version "v1.2.3-…-rc" is 46
    // characters long. It can only be shortened by eliding inside it.
    const QString longVersion = "v1.2.3-" + QString::fromStdString(longWord(36)) + "-rc";
    QTest::newRow("room enough") << longVersion << "(500)" << 1.0 << longVersion << longVersion << "(500)";
    QTest::newRow("short by a little") << longVersion << "(500)" << 0.9 << "v1.2.3-"
                                       << "-rc"
                                       << "(500)";
    QTest::newRow("short by much") << longVersion << "(500)" << 0.35 << "v1."
                                   << "-rc"
                                   << "(500)";
    QTest::newRow("no build") << longVersion << "" << 0.5 << "v1.2"
                              << "-rc"
                              << "";
    // At 0.1 of the width, the version shrinks to "v1…" (both its start and its end), while the
    // build still starts with "(a". So the build is cut only after the version has given way.
    QTest::newRow("a long build gives way last")
        << longVersion << "(" + QString::fromStdString(longWord(40)) + ")" << 0.1 << "v1\u2026"
        << "v1\u2026"
        << "(a";
}

void ReleaseActionRowTest::fitsTheMenuTitle() {
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(double, room);
    QFETCH(QString, versionStart);
    QFETCH(QString, versionEnd);
    QFETCH(QString, shownBuild);
    ReleaseMenuButton button;
    button.setTexts(version, build.isEmpty() ? std::nullopt : std::optional(build));
    // The title's own width: the button's less its paddings of 6.
    const int full = button.sizeHint().width() - 12;
    // Truncates toward zero. For example, if full were 300, a room of 0.9 gives 270 and a room of
    // 0.35 gives 105.
    const int width = int(full * room);
    const ReleaseMenuButton::Title title = ReleaseMenuButton::fittedTitle(
        {version, build.isEmpty() ? std::nullopt : std::optional(build)}, width);
    QVERIFY2(title.version.startsWith(versionStart), qPrintable(title.version));
    QVERIFY2(title.version.endsWith(versionEnd), qPrintable(title.version));
    // An ellipsis appears exactly when room < 1. At room 1.0 the exact full width must fit without
    // any elision.
    QCOMPARE(title.version.contains(QChar(0x2026)), room < 1);
    if (shownBuild.isEmpty())
        QVERIFY(!title.build);
    else
        QVERIFY2(title.build && title.build->startsWith(shownBuild), qPrintable(title.build.value_or("")));
    // Drawn at that width, the button shows the same.
    button.resize(width + 12, button.sizeHint().height());
    // Laid out at the width plus its 12 of padding, the button must show the same title that
    // fittedTitle computed on its own.
    QCOMPARE(button.shownTitle(), title);
    QVERIFY(button.minimumSizeHint().width() <= button.sizeHint().width());
}

// Runs the test with the fixture's web engine, time zone, theme and locale set up.
int main(int argc, char** argv) {
    return PreviewPaneFixture::run<ReleaseActionRowTest>(argc, argv);
}

#include "ReleaseActionRowTest.moc"
