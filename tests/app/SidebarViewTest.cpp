// The sidebar's list content, row badges, initial tiles and row menu, and the view over a real state.
#include "Castwarden/sidebar/SidebarView.h"
#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/sidebar/AppTile.h"
#include "Castwarden/sidebar/SidebarItemText.h"
#include "Castwarden/sidebar/SidebarListModel.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"
#include "support/Gate.h"
#include "support/TestHTTPServer.h"
#include "support/ViewTestHelpers.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Castwarden::AppRowBadge;
using Castwarden::AppState;
using Castwarden::CategoryFilter;
using Castwarden::FeedLoadState;
using Castwarden::SheetKind;
using Castwarden::SidebarItem;
using Castwarden::SidebarView;
using Castwarden::StateSeeding;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using CastwardenKit::ValidationSeverity;
using CastwardenTest::corpusFeedURL;
using CastwardenTest::isFocused;
using CastwardenTest::isSelected;
using CastwardenTest::makeApp;
using CastwardenTest::modelTester;
using CastwardenTest::refusedFeedURL;
using CastwardenTest::settle;

// Registers these types with Qt's meta-type system so they can serve as QTest data columns and be
// read back with QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(std::optional<ValidationSeverity>)
Q_DECLARE_METATYPE(FeedLoadState)
Q_DECLARE_METATYPE(SidebarItem)

namespace {

// Which sample apps a test starts from; data rows carry it as an int and listContent casts it
// back.
enum class Library { empty, both, mineOnly, famousOnly };

// Builds the library in stored order, My Apps first: Alpha and Beta, then Sparkle Test and Zeta.
// So empty gives no apps, both gives four, and each single kind gives two. Alpha and Sparkle Test
// also carry a company and the refused feed URL; the others take makeApp's defaults.
std::vector<TrackedApp> library(Library which) {
    std::vector<TrackedApp> apps;
    if (which == Library::both || which == Library::mineOnly) {
        apps.push_back(makeApp("Alpha", FeedCategory::myApps, refusedFeedURL, "Alpha Labs"));
        apps.push_back(makeApp("Beta", FeedCategory::myApps));
    }
    if (which == Library::both || which == Library::famousOnly) {
        apps.push_back(makeApp("Sparkle Test", FeedCategory::famous, refusedFeedURL, "Sparkle Project"));
        apps.push_back(makeApp("Zeta", FeedCategory::famous));
    }
    return apps;
}

// One line per item: "H:TITLE:count[+padding]", "R:name[*]" (* selected), "card", "N:notice".
QStringList describe(const std::vector<SidebarItem>& items) {
    QStringList lines;
    for (const SidebarItem& item : items) {
        switch (item.kind) {
        case SidebarItem::Kind::sectionHeader:
            // The padding part appears only when it is non-zero. So the famous header after My
            // Apps reads "H:FAMOUS SPARKLE FEEDS:2+10", while a header without extra top padding
            // reads "H:MY APPS:2".
            lines << QStringLiteral("H:%1:%2%3")
                         .arg(item.title)
                         .arg(item.count)
                         .arg(item.extraTopPadding ? QStringLiteral("+%1").arg(item.extraTopPadding)
                                                   : QString());
            break;
        case SidebarItem::Kind::appRow:
            // Rows hold a pointer to their app rather than a name. The star shows the item's own
            // isSelected flag, which is how the tests see which row the content marks as selected.
            lines << QStringLiteral("R:") + QString::fromStdString(item.app->name) +
                         (item.isSelected ? QStringLiteral("*") : QString());
            break;
        case SidebarItem::Kind::emptyMyAppsCard:
            lines << QStringLiteral("card");
            break;
        case SidebarItem::Kind::noMatchNotice:
            lines << QStringLiteral("N:") + item.noticeText;
            break;
        }
    }
    return lines;
}

// Builds a feed whose items keep the given order, each with id, title and short version taken from
// one string. statusBadge_data relies on the first version being the one a badge shows, so {"2.0",
// "1.0"} yields "2.0". An empty list makes a loaded feed with no releases.
SparkleFeed feedWithVersions(const std::vector<std::string>& versions) {
    SparkleFeed feed;
    feed.channelTitle = "Feed";
    for (const std::string& version : versions) {
        SparkleRelease release;
        release.id = version;
        release.title = "Version " + version;
        release.shortVersionString = version;
        feed.items.push_back(release);
    }
    return feed;
}

// A sidebar under another field that can take the focus from it.
struct SidebarWindow {
    // Declared before the two pointers, so it is constructed first and can parent them in the
    // initializer list. It owns both widgets through Qt's parent chain and deletes them when the
    // struct goes.
    QWidget window;
    QLineEdit* other;
    SidebarView* view;

    explicit SidebarWindow(AppState& state)
        : other(new QLineEdit(&window)), view(new SidebarView(state.selection(), state.commands(), &window)) {
        // Joins view and state through ContentView's own call, so the focus and search tests below
        // go through the same wiring as the main window.
        Castwarden::ContentView::connectSidebar(*view, state);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(other);
        // Stretch factor 1 gives the sidebar all the height the field leaves; 280 by 600 matches
        // the size the standalone views in other tests get.
        column->addWidget(view, 1);
        window.resize(280, 600);
    }
};

// Apps enough that a list built or searched with a lookup per row in the whole library takes minutes:
// one in four of the user's own, and a load state for most.
constexpr int largeLibrarySize = 100000;
// Far above what the list takes in one pass, far below what a pass per row takes.
constexpr qint64 largeLibraryBoundMs = 30000;

// Picks a load state per index, checking 11 before 13 before 3, so the first divisor that fits
// wins. Index 0 and 143 fail, 13 and 39 are loading, 6 is idle and 1 is loaded. The same function
// later tells expectRows which badge each row should show.
FeedLoadState largeLibraryState(int index, const std::shared_ptr<const SparkleFeed>& feed) {
    if (index % 11 == 0)
        return FeedLoadState::failed(QStringLiteral("unreachable"));
    if (index % 13 == 0)
        return FeedLoadState::loading();
    if (index % 3 == 0)
        return FeedLoadState::idle();
    return FeedLoadState::loaded(feed);
}

// What a widget was asked to repaint since it was last cleared.
class PaintRecorder final : public QObject {
public:
    // Installs itself as an event filter on the widget, so every paint event the widget receives
    // passes through eventFilter first.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    // Union of all regions painted since the test last assigned it an empty region; tests reset it
    // between steps.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the paint go on to the widget, so recording does not change what is
        // drawn.
        return false;
    }
};

} // namespace

// Tests the sidebar's content builder, badge, initial and text helpers as plain functions. It then
// tests SidebarView itself on screen: row menus, keys, focus, accessibility and a library of a
// hundred thousand apps.
class SidebarViewTest : public QObject {
    Q_OBJECT

private slots:
    // Installs the application theme once, before any view is built, so colours and styles read at
    // construction are the same across tests.
    void initTestCase() { Castwarden::UI::Theme::install(*qApp); }
    void listContent_data();
    void listContent();
    void pickerCountsIgnoreTheSearchHeaderCountsFollowIt();
    void statusBadge_data();
    void statusBadge();
    void initialLetter_data();
    void initialLetter();
    void rowMenuTitlesFollowTheStoredCategory();
    void rowMenuActsOnItsOwnApp();
    void rowMenuRefreshLoadsTheFeed();
    void searchFieldFocusTypingAndEscape();
    void keysMoveTheSelection_data();
    void keysMoveTheSelection();
    void focusedRowShowsARing();
    void textsAndClicksReachTheScreen();
    void aLargeLibraryIsListedInOnePass();
    void aChangedRowIsRepaintedAloneWhereItIs();
    void rowsSayWhatTheyShow_data();
    void rowsSayWhatTheyShow();
    void theTreeFollowsTheSelection();
    void controlsHaveNamesAndRoles();
};

// Each row gives a library kind, a category filter and a search text, and the lines describe
// should produce; an empty QString means no search.
void SidebarViewTest::listContent_data() {
    QTest::addColumn<int>("libraryKind");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // The famous header carries ten units of extra top padding whenever it follows the My Apps
    // section. Only the Famous filter, which drops My Apps, shows that header without padding.
    const QString famous0 = QStringLiteral("H:FAMOUS SPARKLE FEEDS:0+10");
    QTest::newRow("empty library shows the card and both empty headers")
        << int(Library::empty) << int(CategoryFilter::all) << QString()
        << QStringList{"H:MY APPS:0", "card", famous0};
    QTest::newRow("both sections in stored order")
        << int(Library::both) << int(CategoryFilter::all) << QString()
        << QStringList{"H:MY APPS:2",    "R:Alpha", "R:Beta", "H:FAMOUS SPARKLE FEEDS:2+10",
                       "R:Sparkle Test", "R:Zeta"};
    QTest::newRow("a search without hits quotes the text, no card")
        << int(Library::both) << int(CategoryFilter::all) << QStringLiteral("zzz")
        << QStringList{"H:MY APPS:0", famous0, "N:No apps matching \"zzz\""};
    // "zeta" matches only a famous app, so under Mine nothing is listed and the notice appears
    // while the My Apps header counts 0.
    QTest::newRow("famous hits do not count under the filter Mine")
        << int(Library::both) << int(CategoryFilter::myApps) << QStringLiteral("zeta")
        << QStringList{"H:MY APPS:0", "N:No apps matching \"zeta\""};
    // A search of only spaces lists everything, as an empty one does. Yet, as the next two rows
    // show, it still counts as a search: the empty My Apps card goes away, and the notice quotes
    // the spaces as typed.
    QTest::newRow("a search of spaces filters nothing")
        << int(Library::both) << int(CategoryFilter::all) << QStringLiteral("  ")
        << QStringList{"H:MY APPS:2",    "R:Alpha", "R:Beta", "H:FAMOUS SPARKLE FEEDS:2+10",
                       "R:Sparkle Test", "R:Zeta"};
    QTest::newRow("a search of spaces hides the card of an empty My Apps")
        << int(Library::famousOnly) << int(CategoryFilter::all) << QStringLiteral(" ")
        << QStringList{"H:MY APPS:0", "H:FAMOUS SPARKLE FEEDS:2+10", "R:Sparkle Test", "R:Zeta"};
    QTest::newRow("a search of spaces with nothing listed quotes the spaces")
        << int(Library::empty) << int(CategoryFilter::all) << QStringLiteral("  ")
        << QStringList{"H:MY APPS:0", famous0, "N:No apps matching \"  \""};
    QTest::newRow("filter Famous without famous apps: only its header, no extra padding")
        << int(Library::mineOnly) << int(CategoryFilter::famous) << QString()
        << QStringList{"H:FAMOUS SPARKLE FEEDS:0"};
    QTest::newRow("filter Mine shows no famous section")
        << int(Library::both) << int(CategoryFilter::myApps) << QString()
        << QStringList{"H:MY APPS:2", "R:Alpha", "R:Beta"};
    // listContent clears the selection first, so the star here shows the search itself selected
    // its first match.
    QTest::newRow("a search selects its first match")
        << int(Library::both) << int(CategoryFilter::all) << QStringLiteral("sparkle")
        << QStringList{"H:MY APPS:0", "H:FAMOUS SPARKLE FEEDS:1+10", "R:Sparkle Test*"};
}

void SidebarViewTest::listContent() {
    QFETCH(int, libraryKind);
    QFETCH(int, filter);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    // Library and filter arrive as ints and are cast back. The selection is cleared after
    // construction, so only the search can select an app.
    AppState state(AppState::EphemeralApps{library(Library(libraryKind))});
    StateSeeding::setSelectedAppID(state, std::nullopt);
    state.window().setCategoryFilter(CategoryFilter(filter));
    state.setSearchText(search);
    // sidebarContent is computed from the selection alone, without any widget, so this checks the
    // list's rules apart from the view.
    QCOMPARE(describe(Castwarden::sidebarContent(state.selection()).items()), expected);
}

void SidebarViewTest::pickerCountsIgnoreTheSearchHeaderCountsFollowIt() {
    // Five apps: Alpha, Beta and Gamma in My Apps and two famous ones. The picker labels count the
    // whole library per filter.
    std::vector<TrackedApp> apps = library(Library::both);
    apps.push_back(makeApp("Gamma", FeedCategory::myApps));
    AppState state(AppState::EphemeralApps{apps});
    const auto labels = [&] { return Castwarden::sidebarContent(state.selection()).filterLabels; };
    const std::array<QString, 3> expected = {"All (5)", "Mine (3)", "Famous (2)"};
    QCOMPARE(labels(), expected);
    // "gam" matches only Gamma, so the labels stay the same while the My Apps header drops to 1.
    state.setSearchText(QStringLiteral("gam"));
    QCOMPARE(labels(), expected);
    QCOMPARE(describe(Castwarden::sidebarContent(state.selection()).items()).first(),
             QStringLiteral("H:MY APPS:1"));

    // An empty library still yields all three labels, each with a zero count.
    AppState empty(AppState::EphemeralApps{});
    const std::array<QString, 3> zero = {"All (0)", "Mine (0)", "Famous (0)"};
    QCOMPARE(Castwarden::sidebarContent(empty.selection()).filterLabels, zero);
}

void SidebarViewTest::statusBadge_data() {
    QTest::addColumn<FeedLoadState>("loadState");
    QTest::addColumn<std::optional<ValidationSeverity>>("severity");
    QTest::addColumn<int>("badgeKind");
    QTest::addColumn<QString>("version");
    QTest::addColumn<std::optional<ValidationSeverity>>("dot");

    using Badge = AppRowBadge::Kind;
    // An empty severity, used both as no verdict going in and as no dot coming out.
    const std::optional<ValidationSeverity> none;
    // Newest first: the badge shows the first item.
    const FeedLoadState twoReleases = FeedLoadState::loaded(feedWithVersions({"2.0", "1.0"}));
    QTest::newRow("idle: nothing") << FeedLoadState() << none << int(Badge::none) << QString() << none;
    QTest::newRow("loading: spinner")
        << FeedLoadState::loading() << none << int(Badge::spinner) << QString() << none;
    // Even with a passing verdict a failed load shows no dot, so the badge kind alone tells of the
    // failure.
    QTest::newRow("failed: warning symbol whatever the severity")
        << FeedLoadState::failed(QStringLiteral("The server answered 404."))
        << std::optional(ValidationSeverity::pass) << int(Badge::failed) << QString() << none;
    // A loaded feed with no items gives no version but keeps the dot from the verdict.
    QTest::newRow("loaded without items: only the dot")
        << FeedLoadState::loaded(feedWithVersions({})) << std::optional(ValidationSeverity::warning)
        << int(Badge::loaded) << QString() << std::optional(ValidationSeverity::warning);
    QTest::newRow("loaded without a verdict: only the version")
        << twoReleases << none << int(Badge::loaded) << QStringLiteral("2.0") << none;
    // One row per severity, named by its raw value. Each loaded feed with a verdict shows version
    // 2.0 and a dot of that same severity.
    for (const ValidationSeverity severity :
         {ValidationSeverity::pass, ValidationSeverity::warning, ValidationSeverity::error})
        QTest::addRow("loaded, %s", CastwardenKit::rawValue(severity).data())
            << twoReleases << std::optional(severity) << int(Badge::loaded) << QStringLiteral("2.0")
            << std::optional(severity);
}

void SidebarViewTest::statusBadge() {
    QFETCH(FeedLoadState, loadState);
    QFETCH(std::optional<ValidationSeverity>, severity);
    QFETCH(int, badgeKind);
    QFETCH(QString, version);
    QFETCH(std::optional<ValidationSeverity>, dot);
    // statusBadge maps a load state and an optional verdict to a kind, a version string and an
    // optional dot; all three are compared.
    const AppRowBadge badge = Castwarden::statusBadge(loadState, severity);
    QCOMPARE(int(badge.kind), badgeKind);
    QCOMPARE(badge.version, version);
    QCOMPARE(badge.healthDot, dot);
}

void SidebarViewTest::initialLetter_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    // The expected initial is the first character as a reader sees it, upper-cased; an empty name
    // gives an empty tile.
    QTest::newRow("empty name: empty tile") << QString() << QString();
    QTest::newRow("lower case") << QStringLiteral("maccy") << QStringLiteral("M");
    // Upper-casing may lengthen the text: a single sharp s becomes two letters.
    QTest::newRow("full case mapping") << QStringLiteral("\u00DFtudio") << QStringLiteral("SS");
    // The letter and the combining accent after it form one initial, so the accent is kept rather
    // than cut off.
    QTest::newRow("combining mark stays with its letter")
        << QStringLiteral("e\u0301clair") << QStringLiteral("E\u0301");
    // The skin-tone modifier belongs to the emoji before it and stays with it in the initial.
    QTest::newRow("emoji with modifier")
        << QStringLiteral("\U0001F44D\U0001F3FDok") << QStringLiteral("\U0001F44D\U0001F3FD");
    QTest::newRow("right to left") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627")
                                   << QStringLiteral("\u0645");
}

void SidebarViewTest::initialLetter() {
    QFETCH(QString, name);
    QFETCH(QString, initial);
    // Names go in as UTF-8 std::string, and the result is compared as a QString.
    QCOMPARE(Castwarden::initialLetter(name.toStdString()), initial);
}

void SidebarViewTest::rowMenuTitlesFollowTheStoredCategory() {
    const TrackedApp mine = makeApp("Mine", FeedCategory::myApps);
    const TrackedApp famous = makeApp("Famous", FeedCategory::famous);
    // Row 1 is Mine, under the My Apps header at row 0; row 3 is Famous, under the famous header
    // at row 2.
    AppState state(AppState::EphemeralApps{{mine, famous}});
    SidebarView view(state.selection(), state.commands(), nullptr);
    // Lets the view take in the state's content before a menu is made from its rows.
    settle();
    const auto titles = [&](int row) {
        // makeRowMenu returns a menu the caller owns; it is held here so it is deleted when the
        // lambda returns.
        std::unique_ptr<QMenu> menu(view.makeRowMenu(row, nullptr));
        QStringList list;
        bool separator = false;
        // Each action becomes one entry: "|" when a separator came before it, "-" when it is
        // disabled, "!" after its text when it has an icon. Separators add no entry of their own.
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                separator = true;
                continue;
            }
            // "-" marks an item that would not run.
            list << (std::exchange(separator, false) ? QStringLiteral("|") : QString()) +
                        (action->isEnabled() ? QString() : QStringLiteral("-")) + action->text() +
                        (action->icon().isNull() ? QString() : QStringLiteral("!"));
        }
        return list;
    };
    // Expected: six enabled items in three groups, with only Remove carrying an icon and the move
    // item naming the other category.
    QCOMPARE(titles(1), (QStringList{"Refresh Feed", "Edit App\u2026", "Move to Famous Feeds",
                                     "|Copy Feed URL", "Open Feed URL in Browser", "|Remove!"}));
    // The third entry of a famous app's menu offers the move the other way.
    QCOMPARE(titles(3)[2], QStringLiteral("Move to My Apps"));
}

void SidebarViewTest::rowMenuActsOnItsOwnApp() {
    const TrackedApp alpha = makeApp("Alpha", FeedCategory::myApps);
    const TrackedApp beta = makeApp("Beta", FeedCategory::myApps);
    const TrackedApp zeta = makeApp("Zeta", FeedCategory::famous);
    AppState state(AppState::EphemeralApps{{alpha, beta, zeta}});
    SidebarView view(state.selection(), state.commands(), nullptr);
    Castwarden::ContentView::connectSidebar(view, state);
    // The model tester watches the list's model for the whole test and fails on any change that
    // breaks item-model rules.
    const auto tester = modelTester(*view.list());
    settle();
    // Finds an app row by name in the current model, or -1; it is looked up afresh because rows
    // shift as the list changes.
    const auto rowOf = [&](const std::string& name) {
        for (int row = 0; row < view.model().rowCount(); ++row)
            if (view.model().item(row).kind == SidebarItem::Kind::appRow &&
                view.model().item(row).app->name == name)
                return row;
        return -1;
    };
    // Runs the menu item whose text matches exactly.
    const auto trigger = [](QMenu* menu, const QString& title) {
        for (QAction* action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no menu item ") + title));
    };

    // The menu opened on Alpha; meanwhile the list changes under it and another app is selected.
    std::unique_ptr<QMenu> alphaMenu(view.makeRowMenu(rowOf("Alpha"), nullptr));
    QVERIFY(alphaMenu);
    // Row 0 is the My Apps header, for which makeRowMenu returns null.
    QVERIFY(!view.makeRowMenu(0, nullptr)); // a section header has none
    // Selecting Beta and searching "bet" takes Alpha's row out of the list, yet the menu made for
    // Alpha must still act on Alpha.
    state.selectApp(beta);
    state.setSearchText(QStringLiteral("bet"));
    settle();
    trigger(alphaMenu.get(), QStringLiteral("Edit App\u2026"));
    // Edit names Alpha, the app the menu was made for, not the selected Beta.
    QCOMPARE(state.window().editingApp()->id, alpha.id);
    // Remove takes Alpha out of the three apps, leaving Beta and Zeta, and Beta keeps the
    // selection.
    trigger(alphaMenu.get(), QStringLiteral("Remove"));
    QCOMPARE(state.apps().size(), std::size_t(2));
    QVERIFY(std::none_of(state.apps().begin(), state.apps().end(),
                         [&](const TrackedApp& app) { return app.id == alpha.id; }));
    QCOMPARE(*state.selectedAppID(), beta.id);

    // Moving follows the section the row is in; the app leaves it for the other one.
    state.setSearchText(QString());
    settle();
    // With the search cleared, Zeta is back in the list under the famous header.
    std::unique_ptr<QMenu> zetaMenu(view.makeRowMenu(rowOf("Zeta"), nullptr));
    trigger(zetaMenu.get(), QStringLiteral("Move to My Apps"));
    settle();
    // Zeta now follows Beta under My Apps. The famous section is empty but still listed with its
    // padding, and Beta keeps the selection.
    QCOMPARE(describe(view.model().content().items()),
             (QStringList{"H:MY APPS:2", "R:Beta*", "R:Zeta", "H:FAMOUS SPARKLE FEEDS:0+10"}));
}

void SidebarViewTest::rowMenuRefreshLoadsTheFeed() {
    // The reply waits until the row has been seen loading, which a fast reply would overtake.
    CastwardenTest::Gate replied;
    CastwardenTest::TestHTTPServer server;
    // The handler blocks until the gate opens, so the request stays outstanding while the test
    // looks for the spinner.
    server.route(
        "GET", "/appcast.xml",
        [waiter = replied.waiter()](const httplib::Request&, httplib::Response& response) {
            waiter.wait();
            response.set_content(
                "<?xml version=\"1.0\"?><rss version=\"2.0\" "
                "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
                "<title>T</title><item><title>Version 3</title><sparkle:version>300</sparkle:version>"
                "<sparkle:shortVersionString>3.0.1</sparkle:shortVersionString></item></channel></rss>",
                "application/xml");
        });
    // The app's feed points at the local server's route; its short version 3.0.1 is what the
    // loaded badge must show.
    const TrackedApp app = makeApp("Served", FeedCategory::myApps, server.url("/appcast.xml"));
    AppState state(AppState::EphemeralApps{{app}});
    // No app is selected, so the badge starts at none, as checked below, and only the menu's
    // Refresh starts a load.
    StateSeeding::setSelectedAppID(state, std::nullopt);
    SidebarView view(state.selection(), state.commands(), nullptr);
    Castwarden::ContentView::connectSidebar(view, state);
    settle();
    QCOMPARE(view.model().badge(1).kind, AppRowBadge::Kind::none);
    std::unique_ptr<QMenu> menu(view.makeRowMenu(1, nullptr));
    // The first action is Refresh Feed, as rowMenuTitlesFollowTheStoredCategory shows.
    menu->actions().front()->trigger(); // Refresh Feed
    settle();
    // The server still holds its reply, so once the posted work has run the row shows the spinner.
    QCOMPARE(view.model().badge(1).kind, AppRowBadge::Kind::spinner);
    replied.open();
    // Opening the gate lets the reply go; CW_TRY_VERIFY retries until the row shows loaded.
    CW_TRY_VERIFY(view.model().badge(1).kind == AppRowBadge::Kind::loaded);
    QCOMPARE(view.model().badge(1).version, QStringLiteral("3.0.1"));
    // The dot agrees with the state's own verdict.
    QCOMPARE(view.model().badge(1).healthDot, state.library().healthSeverity(app.id));
    QVERIFY(view.model().badge(1).healthDot.has_value());
}

void SidebarViewTest::searchFieldFocusTypingAndEscape() {
    AppState state(AppState::EphemeralApps{library(Library::both)});
    SidebarWindow sidebar(state);
    QWidget& window = sidebar.window;
    QLineEdit* other = sidebar.other;
    SidebarView* view = sidebar.view;
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));
    auto* field = view->findChild<QLineEdit*>(QStringLiteral("searchField"));
    auto* clear = view->findChild<QPushButton*>(QStringLiteral("clearSearchButton"));
    QVERIFY(field && clear);
    // At first the field has no focus, and the clear button is hidden because the search is empty.
    QVERIFY(!field->hasFocus());
    QVERIFY(clear->isHidden());

    // A focus request from the state moves the keyboard focus to the field. Asking again after the
    // focus has left must work again, so the request is not a one-time effect.
    state.window().requestSearchFocus();
    CW_TRY_VERIFY(field->hasFocus());
    other->setFocus();
    CW_TRY_VERIFY(!field->hasFocus());
    state.window().requestSearchFocus();
    CW_TRY_VERIFY(field->hasFocus());

    // Typing goes to the state's search text key by key, shows the clear button and selects the
    // first match, Zeta.
    QTest::keyClicks(field, QStringLiteral("zet"));
    QCOMPARE(state.window().searchText(), QStringLiteral("zet"));
    QVERIFY(!clear->isHidden());
    QCOMPARE(state.selectedApp()->name, std::string("Zeta"));
    // Escape in the field clears both the state's text and the field's own text.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(state.window().searchText(), QString());
    QCOMPARE(field->text(), QString());

    // Spaces count for the clear button; it empties the field.
    state.setSearchText(QStringLiteral("   "));
    QVERIFY(!clear->isHidden());
    // Clicking the clear button resets the text to empty and hides the button again.
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(state.window().searchText(), QString());
    QVERIFY(clear->isHidden());
}

void SidebarViewTest::keysMoveTheSelection_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("keys");
    // The keys come in one turn of the event loop, as keys typed faster than the window draws do.
    QTest::addColumn<bool>("oneTurn");
    QTest::addColumn<QString>("selected");
    // The list: MY APPS, Alpha, Beta, FAMOUS SPARKLE FEEDS, Sparkle Test, Zeta.
    QTest::newRow("down to the next") << "Alpha" << QList<int>{Qt::Key_Down} << false << "Beta";
    QTest::newRow("down over a header") << "Beta" << QList<int>{Qt::Key_Down} << false << "Sparkle Test";
    QTest::newRow("up over a header") << "Sparkle Test" << QList<int>{Qt::Key_Up} << false << "Beta";
    QTest::newRow("down at the end stays") << "Zeta" << QList<int>{Qt::Key_Down} << false << "Zeta";
    QTest::newRow("up at the top stays") << "Alpha" << QList<int>{Qt::Key_Up} << false << "Alpha";
    QTest::newRow("end, then home") << "Beta" << QList<int>{Qt::Key_End, Qt::Key_Home} << false << "Alpha";
    QTest::newRow("home, then end") << "Beta" << QList<int>{Qt::Key_Home, Qt::Key_End} << false << "Zeta";
    // An empty start names no app, so idOf returns none and nothing is selected. Down then picks
    // the first app row, and Up picks the last.
    QTest::newRow("down from no selection") << "" << QList<int>{Qt::Key_Down} << false << "Alpha";
    QTest::newRow("up from no selection") << "" << QList<int>{Qt::Key_Up} << false << "Zeta";
    // A letter key is not a move: it leaves Alpha selected even though Zeta starts with Z.
    QTest::newRow("letters do not move it") << "Alpha" << QList<int>{Qt::Key_Z} << false << "Alpha";
    // Three Downs from Alpha with no settling between them must land on Zeta: Beta, then Sparkle
    // Test over the header, then Zeta. So each key builds on the one before, not on what has been
    // drawn.
    QTest::newRow("three downs in one turn")
        << "Alpha" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << true << "Zeta";
    QTest::newRow("down and up in one turn")
        << "Beta" << QList<int>{Qt::Key_Down, Qt::Key_Up} << true << "Beta";
}

void SidebarViewTest::keysMoveTheSelection() {
    QFETCH(QString, start);
    QFETCH(QList<int>, keys);
    QFETCH(bool, oneTurn);
    QFETCH(QString, selected);
    AppState state(AppState::EphemeralApps{library(Library::both)});
    const auto idOf = [&](const QString& name) {
        for (const TrackedApp& app : state.apps())
            if (QString::fromStdString(app.name) == name)
                return std::optional<UUID>(app.id);
        return std::optional<UUID>();
    };
    StateSeeding::setSelectedAppID(state, idOf(start));
    // With no parent, the view is its own top-level window.
    SidebarView view(state.selection(), state.commands());
    Castwarden::ContentView::connectSidebar(view, state);
    const auto tester = modelTester(*view.list());
    view.resize(280, 600);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    settle();
    // Keys are sent to the list, so the list must hold the focus before the first one.
    view.list()->setFocus();
    for (const int key : keys) {
        QTest::keyClick(view.list(), Qt::Key(key));
        // Without oneTurn the posted work runs after each key, as when a user types slowly.
        if (!oneTurn)
            settle();
    }
    settle();
    QCOMPARE(QString::fromStdString(state.selectedApp()->name), selected);
    // As a click on the row: the app's feed is asked for.
    if (selected != start)
        QVERIFY(!state.feedLoadState(*idOf(selected)).isIdle());
}

void SidebarViewTest::focusedRowShowsARing() {
    AppState state(AppState::EphemeralApps{library(Library::both)});
    SidebarWindow sidebar(state);
    QWidget& window = sidebar.window;
    QLineEdit* other = sidebar.other;
    SidebarView* view = sidebar.view;
    window.show();
    window.activateWindow();
    QVERIFY(CastwardenTest::waitForActive(&window));
    settle();
    QListView* list = view->list();
    // Scans all rows: selectedRow ends as the selected app's row, and otherRow as the last app row
    // not selected.
    int selectedRow = -1, otherRow = -1;
    for (int row = 0; row < view->model().rowCount(); ++row) {
        const SidebarItem& item = view->model().item(row);
        if (item.kind == SidebarItem::Kind::appRow)
            (item.isSelected ? selectedRow : otherRow) = row;
    }
    // Both rows must exist; with four apps and one selected this holds.
    QVERIFY(selectedRow >= 0 && otherRow >= 0);
    // Grabs only that row's rectangle from the list viewport, so two images of a row can be
    // compared pixel for pixel.
    const auto rowImage = [&](int row) {
        return list->viewport()->grab(list->visualRect(view->model().index(row))).toImage();
    };
    // Pictures of both rows are taken while another widget holds the focus.
    other->setFocus();
    CW_TRY_VERIFY(!list->hasFocus());
    const QImage selectedUnfocused = rowImage(selectedRow);
    const QImage otherUnfocused = rowImage(otherRow);
    // With the list focused the selected row must look different, while the other row draws
    // exactly as before.
    list->setFocus(Qt::TabFocusReason);
    CW_TRY_VERIFY(list->hasFocus());
    QVERIFY(rowImage(selectedRow) != selectedUnfocused);
    QCOMPARE(rowImage(otherRow), otherUnfocused);
}

void SidebarViewTest::textsAndClicksReachTheScreen() {
    // Index 2 points at a closed local port, 3 has an empty name and a missing file, and 6 an
    // invalid host; the others read local corpus feeds.
    std::vector<TrackedApp> apps = {
        makeApp("Maccy", FeedCategory::myApps, corpusFeedURL("p0deje-Maccy-appcast.xml"), "p0deje"),
        makeApp("Hex Fiend with a very long name that cannot fit in the sidebar column at all",
                FeedCategory::myApps, corpusFeedURL("HexFiend-HexFiend-app-appcast.xml"),
                "Hex Fiend Project & Friends <b>bold</b>"),
        makeApp("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                FeedCategory::myApps, "https://127.0.0.1:1/missing.xml", "\u0634\u0631\u0643\u0629"),
        makeApp("", FeedCategory::famous, "file:///nonexistent/appcast.xml"),
        makeApp("iTerm2", FeedCategory::famous, corpusFeedURL("gnachman-iterm2-website-final_modern.xml"),
                "George Nachman"),
        makeApp("Sparkle Test App", FeedCategory::famous,
                corpusFeedURL("sparkle-website-files-sparkletestcast.xml"), "Sparkle Project"),
        makeApp("Transmission", FeedCategory::famous, "https://example.invalid/appcast.xml",
                "Transmission Project"),
    };
    AppState state(AppState::EphemeralApps{apps});
    SidebarView view(state.selection(), state.commands(), nullptr);
    Castwarden::ContentView::connectSidebar(view, state);
    const auto tester = modelTester(*view.list());
    view.resize(265, 640);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    // Loads every feed but 2 and 6. Index 6 is set to loading by hand, so it shows a spinner
    // without any network, and 2 stays not checked.
    for (std::size_t index = 0; index < apps.size(); ++index)
        if (index != 2 && index != 6)
            state.loadFeed(apps[index].id, true);
    StateSeeding::setFeedLoadState(state, apps[6].id, FeedLoadState::loading());
    // Waits until the corpus feeds have loaded and the missing file has failed.
    CW_TRY_VERIFY(state.feedLoadState(apps[0].id).isLoaded() && state.feedLoadState(apps[1].id).isLoaded() &&
                  state.feedLoadState(apps[3].id).isFailed() && state.feedLoadState(apps[4].id).isLoaded() &&
                  state.feedLoadState(apps[5].id).isLoaded());
    settle();

    auto* picker = view.findChild<Castwarden::UI::SegmentedControl*>(QStringLiteral("categoryPicker"));
    QVERIFY(picker);
    // All counts seven apps, Mine three and Famous four.
    QCOMPARE(picker->button(0)->text(), QStringLiteral("All (7)"));
    QCOMPARE(picker->button(1)->text(), QStringLiteral("Mine (3)"));
    QCOMPARE(picker->button(2)->text(), QStringLiteral("Famous (4)"));
    QCOMPARE(picker->selectedIndex(), 0);
    // Clicking the Famous segment sets the state's filter, and setting the filter back from the
    // state moves the picker back to All.
    QTest::mouseClick(picker->button(2), Qt::LeftButton);
    QCOMPARE(state.window().categoryFilter(), CategoryFilter::famous);
    state.window().setCategoryFilter(CategoryFilter::all);
    settle();
    QCOMPARE(picker->selectedIndex(), 0);

    // A click anywhere on a row selects its app.
    QListView* list = view.list();
    const int itermRow = 6; // header, 3 rows, header, empty name, iTerm2
    QCOMPARE(view.model().item(itermRow).app->name, std::string("iTerm2"));
    const QRect rect = list->visualRect(view.model().index(itermRow));
    // The click lands 3 pixels in from the row's right edge, away from the name, to show that the
    // whole row takes clicks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 3, rect.center().y()));
    QCOMPARE(state.selectedApp()->name, std::string("iTerm2"));
    settle();
    QVERIFY(view.model().item(itermRow).isSelected);

    // The bottom bar and the card set the sheet flags.
    for (const auto& [button, sheet] :
         {std::pair{"addFeedButton", SheetKind::addFeed}, std::pair{"bulkPasteButton", SheetKind::bulkImport},
          std::pair{"scanAppsButton", SheetKind::scanner}}) {
        // Each button must present its sheet; dismissing it before the next button means each
        // check sees only its own sheet.
        QTest::mouseClick(view.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        QVERIFY2(state.window().isPresenting(sheet), button);
        state.window().dismissSheet();
    }

    // Grabs are written only when CASTWARDEN_GRAB_DIR names a folder; otherwise the lambda returns
    // at once and does not even settle.
    const QString grabs = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
    const auto grab = [&](const QString& name) {
        if (grabs.isEmpty())
            return;
        settle();
        QVERIFY(view.grab().save(QDir(grabs).filePath(name)));
    };
    grab(QStringLiteral("sidebar-light.png"));
    // Grabs the dark version and then goes back to light, so later tests in this process run in
    // the light appearance.
    Castwarden::UI::Theme::setApplicationAppearance(Castwarden::UI::Appearance::dark);
    grab(QStringLiteral("sidebar-dark.png"));
    Castwarden::UI::Theme::setApplicationAppearance(Castwarden::UI::Appearance::light);

    // The empty My Apps card and the no-match notice are real widgets in the list.
    std::vector<TrackedApp> famousOnly = state.apps();
    // Drops the My Apps apps so that section is empty and its card appears.
    std::erase_if(famousOnly, [](const TrackedApp& app) { return app.category == FeedCategory::myApps; });
    StateSeeding::setApps(state, famousOnly);
    settle();
    // The card has its own scan button, distinct from the bottom bar's scanAppsButton, and it too
    // presents the scanner.
    auto* scan = view.findChild<QPushButton*>(QStringLiteral("scanApplicationsButton"));
    QVERIFY(scan);
    state.window().dismissSheet();
    QTest::mouseClick(scan, Qt::LeftButton);
    QVERIFY(state.window().isPresenting(SheetKind::scanner));
    grab(QStringLiteral("sidebar-card.png"));
    // A search with no match shows the notice widget, whose label quotes the text and whose button
    // clears the search.
    state.setSearchText(QStringLiteral("nothing like this"));
    settle();
    auto* notice = view.findChild<QWidget*>(QStringLiteral("noMatchNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->findChild<QLabel*>(QStringLiteral("noMatchText"))->text(),
             QStringLiteral("No apps matching \"nothing like this\""));
    grab(QStringLiteral("sidebar-nomatch.png"));
    QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("clearSearchNoticeButton")),
                      Qt::LeftButton);
    QCOMPARE(state.window().searchText(), QString());
}

void SidebarViewTest::aChangedRowIsRepaintedAloneWhereItIs() {
    AppState state(AppState::EphemeralApps{library(Library::both)});
    // A copy in stored order: 0 Alpha, 1 Beta, 2 Sparkle Test, 3 Zeta.
    const std::vector<TrackedApp> apps = state.apps();
    StateSeeding::setSelectedAppID(state, apps[0].id);
    SidebarView view(state.selection(), state.commands());
    Castwarden::ContentView::connectSidebar(view, state);
    view.resize(280, 600);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    settle();
    QListView& list = *view.list();
    // The list's model is the view's SidebarListModel; the cast reaches item() on it.
    const auto& model = static_cast<const Castwarden::SidebarListModel&>(*list.model());
    // Returns the rectangle of the app's row in the viewport, or an empty one when the app is not
    // listed.
    const auto rowOf = [&](const TrackedApp& app) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.item(row).kind == SidebarItem::Kind::appRow && model.item(row).app->id == app.id)
                return list.visualRect(model.index(row));
        return QRect();
    };
    // Records every row's rectangle, so a row that moved shows up when before and after are
    // compared.
    const auto places = [&] {
        std::vector<QRect> rects;
        for (int row = 0; row < model.rowCount(); ++row)
            rects.push_back(list.visualRect(model.index(row)));
        return rects;
    };
    const std::vector<QRect> before = places();
    // The recorder starts after the first settle, so the initial paint is not counted.
    PaintRecorder recorder(list.viewport());

    // A selection moves two rows' marks, and a load changes its own row: those rows are repainted,
    // no other, and no row moves (a row keeps its height whatever is selected).
    StateSeeding::setSelectedAppID(state, apps[1].id);
    settle();
    QCOMPARE(places(), before);
    QVERIFY(!recorder.painted.isEmpty());
    // Taking the two rows' rectangles away from all painted area must leave nothing, so every
    // repaint fell within Alpha's or Beta's row.
    QCOMPARE(recorder.painted - (QRegion(rowOf(apps[0])) + rowOf(apps[1])), QRegion());
    // Cleared so the next step counts only its own repaints.
    recorder.painted = {};
    // A failed load on Zeta must repaint Zeta's row alone.
    StateSeeding::setFeedLoadState(state, apps[3].id, FeedLoadState::failed(QStringLiteral("unreachable")));
    settle();
    QCOMPARE(places(), before);
    QVERIFY(!recorder.painted.isEmpty());
    QCOMPARE(recorder.painted - QRegion(rowOf(apps[3])), QRegion());
}

void SidebarViewTest::aLargeLibraryIsListedInOnePass() {
    // One shared feed serves every loaded app, so the library needs a single feed object.
    const auto feed = std::make_shared<const SparkleFeed>(feedWithVersions({"2.0", "1.0"}));
    std::vector<TrackedApp> apps;
    std::map<UUID, FeedLoadState> states;
    for (int index = 0; index < largeLibrarySize; ++index) {
        // Every fourth app (index 0, 4, 8, ...) goes to My Apps and the rest to famous; odd
        // indexes get a company and even ones an empty company.
        apps.push_back(makeApp("App " + std::to_string(index),
                               index % 4 == 0 ? FeedCategory::myApps : FeedCategory::famous, refusedFeedURL,
                               index % 2 ? "Company" : ""));
        states.emplace(apps.back().id, largeLibraryState(index, feed));
    }
    AppState state(AppState::EphemeralApps{apps});
    // All load states are set in one go after the state is built.
    StateSeeding::setFeedLoadStates(state, states);
    // The clock covers everything from here to the end: the build, the selection walk, the batch
    // update and the search.
    QElapsedTimer clock;
    clock.start();

    // Header, the user's apps in stored order, header, the famous ones; each row with its app's state.
    Castwarden::SidebarListModel model;
    model.setContent(Castwarden::sidebarContent(state.selection()));
    // Checks all 100002 items: a header, 25000 My Apps rows, then the famous header at index 25001
    // with 75000 rows. Each row's app, badge kind and rowOf lookup are compared in stored order.
    const auto expectRows = [&](const std::function<AppRowBadge::Kind(int)>& badgeOf) {
        const std::vector<SidebarItem> items = model.content().items();
        QCOMPARE(items.size(), apps.size() + 2);
        QCOMPARE(items[0].count, largeLibrarySize / 4);
        const std::size_t famousHeader = std::size_t(largeLibrarySize / 4) + 1;
        QCOMPARE(items[famousHeader].kind, SidebarItem::Kind::sectionHeader);
        QCOMPARE(items[famousHeader].count, largeLibrarySize - largeLibrarySize / 4);
        // These cursors advance through their own sections as the apps are walked, so app 0 lands
        // on row 1, app 4 on row 2, and app 1 on row 25002.
        std::size_t mine = 1;
        std::size_t famous = famousHeader + 1;
        for (int index = 0; index < largeLibrarySize; ++index) {
            const std::size_t row =
                apps[std::size_t(index)].category == FeedCategory::myApps ? mine++ : famous++;
            QCOMPARE(items[row].app->id, apps[std::size_t(index)].id);
            QCOMPARE(model.badge(int(row)).kind, badgeOf(index));
            QCOMPARE(model.rowOf(apps[std::size_t(index)].id), int(row));
        }
    };
    // The expected badge for each index: failed, loading and loaded map to their badge kinds, and
    // idle maps to none.
    const auto badgeOf = [&](int index) {
        switch (largeLibraryState(index, feed).kind()) {
        case FeedLoadState::Kind::loaded:
            return AppRowBadge::Kind::loaded;
        case FeedLoadState::Kind::failed:
            return AppRowBadge::Kind::failed;
        case FeedLoadState::Kind::loading:
            return AppRowBadge::Kind::spinner;
        case FeedLoadState::Kind::idle:
            break;
        }
        return AppRowBadge::Kind::none;
    };
    expectRows(badgeOf);
    // A failing QCOMPARE returns only from the lambda, so checking here stops the test instead of
    // running on.
    if (QTest::currentTestFailed())
        return;
    // The first My Apps app sits at row 1 and is the selected one; loading rows exist, index 13
    // among them.
    QCOMPARE(model.selectedRow(), 1);
    QVERIFY(model.hasLoadingRows());

    // The selection walks the list; only the rows it leaves and enters change.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Steps from app 1 by 97 up to app 99911, which is 1031 steps. Each step sets the state's
    // selection and tells the model.
    for (std::size_t index = 1; index < apps.size(); index += 97) {
        StateSeeding::setSelectedAppID(state, apps[index].id);
        model.setSelection(apps[index].id);
        QCOMPARE(model.selectedRow(), model.rowOf(apps[index].id));
        QVERIFY(model.item(model.selectedRow()).isSelected);
    }
    // Each step emits dataChanged twice, once for the row left and once for the row entered:
    // (100000 - 2) / 97 + 1 gives 1031 steps, so 2062 signals.
    QCOMPARE(changed.count(), 2 * int((apps.size() - 2) / 97 + 1));

    // A refresh-all result for every app, told as one batch.
    const auto newer = std::make_shared<const SparkleFeed>(feedWithVersions({"3.0"}));
    std::vector<UUID> ids;
    for (const TrackedApp& app : apps) {
        // Every app now has the newer feed; insert_or_assign overwrites the map entries in place.
        states.insert_or_assign(app.id, FeedLoadState::loaded(newer));
        ids.push_back(app.id);
    }
    StateSeeding::setFeedLoadStates(state, states);
    changed.clear();
    // The whole batch of 100000 ids must produce a single dataChanged, not one per row.
    model.updateFeedStates(ids);
    QCOMPARE(changed.count(), 1);
    expectRows([](int) { return AppRowBadge::Kind::loaded; });
    if (QTest::currentTestFailed())
        return;
    // App 0's row now shows the newer feed's only version.
    QCOMPARE(model.badge(1).version, QStringLiteral("3.0"));
    QVERIFY(!model.hasLoadingRows());

    // A search: names that start with it first, each section in name order.
    state.setSearchText(QStringLiteral("app 1234"));
    // "app 1234" matches regardless of case: App 1234 and App 12340 to 12349. Those divisible by 4
    // (12340, 12344, 12348) are My Apps and the other eight are famous. Each section is sorted by
    // name, so App 1234 comes before App 12341, and the first match is selected.
    model.setContent(Castwarden::sidebarContent(state.selection()));
    QCOMPARE(describe(model.content().items()),
             (QStringList{"H:MY APPS:3", "R:App 12340*", "R:App 12344", "R:App 12348",
                          "H:FAMOUS SPARKLE FEEDS:8+10", "R:App 1234", "R:App 12341", "R:App 12342",
                          "R:App 12343", "R:App 12345", "R:App 12346", "R:App 12347", "R:App 12349"}));
    // On failure the message gives the elapsed milliseconds.
    QVERIFY2(clock.elapsed() < largeLibraryBoundMs, qPrintable(QString::number(clock.elapsed())));
}

void SidebarViewTest::rowsSayWhatTheyShow_data() {
    QTest::addColumn<SidebarItem>("item");
    QTest::addColumn<QString>("text");
    // Builds one app row with a load state and an optional verdict, for the accessible-text rows.
    const auto row = [](const char* name, const char* company, FeedLoadState state,
                        std::optional<ValidationSeverity> health = std::nullopt) {
        // Rows point into the library they list; these apps live as long as the test's rows.
        static std::deque<TrackedApp> apps;
        SidebarItem item;
        // emplace_back on a deque leaves earlier elements where they are, so pointers taken by
        // earlier rows stay valid.
        item.app = &apps.emplace_back(makeApp(name, FeedCategory::myApps, refusedFeedURL, company));
        item.loadState = std::move(state);
        item.health = health;
        return item;
    };
    // The text joins the name, the company when there is one, and a status word, with commas
    // between them.
    QTest::newRow("not checked") << row("Maccy", "p0deje", FeedLoadState::idle())
                                 << QStringLiteral("Maccy, p0deje, Not checked");
    QTest::newRow("no company") << row("Maccy", "", FeedLoadState::idle())
                                << QStringLiteral("Maccy, Not checked");
    QTest::newRow("loading") << row("Maccy", "p0deje", FeedLoadState::loading())
                             << QStringLiteral("Maccy, p0deje, Loading");
    QTest::newRow("failed, whatever the health")
        << row("Maccy", "p0deje", FeedLoadState::failed(QStringLiteral("Not found")),
               ValidationSeverity::pass)
        << QStringLiteral("Maccy, p0deje, Failed");
    // A loaded feed adds "version" with the first release's version, then the verdict as Healthy,
    // Warnings or Errors.
    QTest::newRow("loaded and healthy")
        << row("Maccy", "p0deje", FeedLoadState::loaded(feedWithVersions({"2.1", "2.0"})),
               ValidationSeverity::pass)
        << QStringLiteral("Maccy, p0deje, version 2.1, Healthy");
    QTest::newRow("loaded with errors")
        << row("Maccy", "", FeedLoadState::loaded(feedWithVersions({"2.1"})), ValidationSeverity::error)
        << QStringLiteral("Maccy, version 2.1, Errors");
    // With no releases there is no version part, only the verdict.
    QTest::newRow("loaded without releases")
        << row("Maccy", "", FeedLoadState::loaded(feedWithVersions({})), ValidationSeverity::warning)
        << QStringLiteral("Maccy, Warnings");
    // A header reads its title and count, and a notice reads its own text.
    SidebarItem header;
    header.kind = SidebarItem::Kind::sectionHeader;
    header.title = QStringLiteral("MY APPS");
    header.count = 3;
    QTest::newRow("section header") << header << QStringLiteral("MY APPS, 3");
    SidebarItem notice;
    notice.kind = SidebarItem::Kind::noMatchNotice;
    notice.noticeText = QStringLiteral("No apps matching \"zz\"");
    QTest::newRow("notice") << notice << QStringLiteral("No apps matching \"zz\"");
}

void SidebarViewTest::rowsSayWhatTheyShow() {
    QFETCH(SidebarItem, item);
    QFETCH(QString, text);
    const AppRowBadge badge =
        Castwarden::statusBadge(item.loadState, item.loadState.isLoaded() ? item.health : std::nullopt);
    QCOMPARE(Castwarden::sidebarItemAccessibleText(item, badge), text);
}

void SidebarViewTest::theTreeFollowsTheSelection() {
    AppState state(AppState::EphemeralApps{library(Library::both)});
    StateSeeding::setSelectedAppID(state, state.apps().front().id);
    SidebarView view(state.selection(), state.commands());
    Castwarden::ContentView::connectSidebar(view, state);
    view.resize(280, 600);
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    settle();
    // The list's accessible interface must report the List role; its children are the rows in
    // model order, header first.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.list());
    QVERIFY(list && list->role() == QAccessible::List);
    // Which rows the tree reads as selected and as the focused one, by the app named first in their text.
    const auto rowsWith = [&](bool (*flag)(const QAccessible::State&)) {
        QStringList rows;
        for (int index = 0; index < list->childCount(); ++index)
            if (flag(list->child(index)->state()))
                rows << list->child(index)->text(QAccessible::Name).section(QLatin1Char(','), 0, 0);
        return rows;
    };
    // Child 1 is Alpha's row, and its name gives the app name, the company and the status.
    QCOMPARE(list->child(1)->text(QAccessible::Name), QStringLiteral("Alpha, Alpha Labs, Not checked"));
    QCOMPARE(rowsWith(&isSelected), QStringList{QStringLiteral("Alpha")});
    QCOMPARE(rowsWith(&isFocused), QStringList{QStringLiteral("Alpha")});
    // A Down key moves the selected and focused flags together to Beta.
    view.list()->setFocus();
    QTest::keyClick(view.list(), Qt::Key_Down);
    settle();
    QCOMPARE(rowsWith(&isSelected), QStringList{QStringLiteral("Beta")});
    QCOMPARE(rowsWith(&isFocused), QStringList{QStringLiteral("Beta")});
    // A selection made elsewhere (a search, a link) moves them too; no selection leaves none.
    state.selectApp(state.apps().back());
    // A selection made through the state, not the list, moves both flags to Zeta.
    settle();
    QCOMPARE(rowsWith(&isSelected), QStringList{QStringLiteral("Zeta")});
    QCOMPARE(rowsWith(&isFocused), QStringList{QStringLiteral("Zeta")});
    // Clearing the selection leaves no row selected and none focused.
    StateSeeding::setSelectedAppID(state, std::nullopt);
    settle();
    QCOMPARE(rowsWith(&isSelected), QStringList());
    QCOMPARE(rowsWith(&isFocused), QStringList());
}

void SidebarViewTest::controlsHaveNamesAndRoles() {
    AppState state(AppState::EphemeralApps{library(Library::both)});
    // The view is not connected to the state here; only names, roles and the counts it reads from
    // the selection are checked.
    SidebarView view(state.selection(), state.commands());
    view.show();
    QVERIFY(CastwardenTest::waitForExposed(&view));
    // Looks a widget up by object name and reads its accessible name.
    const auto nameOf = [&](const char* objectName) {
        return QAccessible::queryAccessibleInterface(view.findChild<QWidget*>(QLatin1String(objectName)))
            ->text(QAccessible::Name);
    };
    QCOMPARE(nameOf("searchField"), QStringLiteral("Type to jump to an app\u2026"));
    QCOMPARE(nameOf("bulkPasteButton"), QStringLiteral("Bulk paste feed URLs"));
    QCOMPARE(nameOf("addFeedButton"), QStringLiteral("Add a Sparkle feed URL"));
    // The category picker is a group of radio buttons, the chosen one checked.
    QAccessibleInterface* picker =
        QAccessible::queryAccessibleInterface(view.findChild<QWidget*>(QStringLiteral("categoryPicker")));
    QCOMPARE(picker->role(), QAccessible::Grouping);
    QCOMPARE(picker->text(QAccessible::Name), QStringLiteral("Category"));
    QStringList segments;
    // Only radio-button children count as segments; a star marks the checked one, All by default.
    for (int index = 0; index < picker->childCount(); ++index) {
        QAccessibleInterface* child = picker->child(index);
        if (child->role() == QAccessible::RadioButton)
            segments << child->text(QAccessible::Name) +
                            (child->state().checked ? QStringLiteral("*") : QString());
    }
    // The counts follow the "both" library: four apps, two per category.
    QCOMPARE(segments, (QStringList{QStringLiteral("All (4)*"), QStringLiteral("Mine (2)"),
                                    QStringLiteral("Famous (2)")}));
}

// QTEST_MAIN supplies main, creating the application object the widget tests need.
QTEST_MAIN(SidebarViewTest)
#include "SidebarViewTest.moc"
