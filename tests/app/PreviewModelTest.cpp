// The preview's models from the state: the subtitle, the item title, menu labels, card sizes, tile
// initials, the content chosen, the toolbar's controls, the action row and the feed strip.
#include "Castwarden/AppState.h"
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"

#include "PreviewTestSamples.h"
#include "support/Waits.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/locid.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace Castwarden;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleEnclosure;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TimePoint;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using OptText = std::optional<std::string>;

// Lets QTest::addColumn and QFETCH carry optional text and window sizes in data rows; without
// these declarations the columns typed OptText and SparkleWindowSize would not compile.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(SparkleWindowSize)

namespace {

using PreviewTestSamples::feedOf;
using PreviewTestSamples::makeApp;
using PreviewTestSamples::makeRelease;
using PreviewTestSamples::watchADraft;

// 1 December 2026, 12:00 UTC; the tests run in UTC and US English.
const TimePoint december1 = TimePoint(std::chrono::seconds(1796126400));

} // namespace

// Each slot with a _data partner runs once per row that the partner adds, and QFETCH reads that
// row's columns by name.
class PreviewModelTest : public QObject {
    Q_OBJECT

private slots:
    void composesTheSubtitle_data();
    void composesTheSubtitle();
    void showsTheItemTitleOnlyWhenItSaysMore_data();
    void showsTheItemTitleOnlyWhenItSaysMore();
    void labelsMenuEntries_data();
    void labelsMenuEntries();
    void sizesTheCard_data();
    void sizesTheCard();
    void makesTileInitials_data();
    void makesTileInitials();
    void choosesContentFromState();
    void showsToolbarControlsByRule();
    void buildsTheFeedInfoStrip();
    void findsTheNotesAStepMayShow();
};

// Rows give the installed short version and build, the release's short version and build, whether
// a parsed date is set, the raw date, and the full expected subtitle.
void PreviewModelTest::composesTheSubtitle_data() {
    QTest::addColumn<OptText>("localShort");
    QTest::addColumn<OptText>("localBuild");
    QTest::addColumn<OptText>("shortVersion");
    QTest::addColumn<OptText>("build");
    QTest::addColumn<bool>("parsedDate");
    QTest::addColumn<OptText>("rawDate");
    QTest::addColumn<QString>("expected");
    const OptText none;
    using PreviewTestSamples::isolated;
    // Every variable piece is wrapped by isolated, so the expected strings must wrap the name,
    // versions, builds and raw date the same way to compare equal.
    const QString foo = isolated("Foo");
    // Both versions differ from their builds, so each build shows in parentheses; the parsed date
    // wins over the raw text "raw" and reads "Dec 1, 2026" in UTC and US English.
    QTest::newRow("full") << OptText("2.0") << OptText("200") << OptText("2.1") << OptText("210") << true
                          << OptText("raw")
                          << foo + " " + isolated("2.1") + " (build " + isolated("210") +
                                 ") is available \u2014 you have " + isolated("2.0") + " (build " +
                                 isolated("200") + ") installed. Released Dec 1, 2026.";
    // A build equal to the short version is not repeated, and without any local version the "you
    // have" clause is left out.
    QTest::newRow("build equals version") << none << none << OptText("3") << OptText("3") << false << none
                                          << foo + " " + isolated("3") + " is available.";
    // With neither short version nor build, the version shows as the word Unknown.
    QTest::newRow("no version at all") << none << none << none << none << false << none
                                       << foo + " " + isolated("Unknown") + " is available.";
    // A local build alone is not enough for the installed clause; it needs the local short
    // version.
    QTest::newRow("local build without short version")
        << none << OptText("200") << OptText("2.1") << none << false << none
        << foo + " " + isolated("2.1") + " is available.";
    // The local build matches the local short version, so the installed clause shows "2.0" without
    // "(build 2.0)".
    QTest::newRow("local build equals short version")
        << OptText("2.0") << OptText("2.0") << OptText("2.1") << none << false << none
        << foo + " " + isolated("2.1") + " is available \u2014 you have " + isolated("2.0") + " installed.";
    // With no parsed date the raw text is used as it is, trailing space included.
    QTest::newRow("raw date only") << none << none << OptText("2.1") << none << false
                                   << OptText("Someday, maybe ")
                                   << foo + " " + isolated("2.1") + " is available. Released " +
                                          isolated("Someday, maybe ") + ".";
    // An empty raw date drops the Released sentence, while the next row shows that a raw date of
    // only spaces is kept.
    QTest::newRow("empty raw date") << none << none << OptText("2.1") << none << false << OptText("")
                                    << foo + " " + isolated("2.1") + " is available.";
    QTest::newRow("raw date of spaces")
        << none << none << OptText("2.1") << none << false << OptText("  ")
        << foo + " " + isolated("2.1") + " is available. Released " + isolated("  ") + ".";
}

void PreviewModelTest::composesTheSubtitle() {
    QFETCH(OptText, localShort);
    QFETCH(OptText, localBuild);
    QFETCH(OptText, shortVersion);
    QFETCH(OptText, build);
    QFETCH(bool, parsedDate);
    QFETCH(OptText, rawDate);
    QFETCH(QString, expected);
    SparkleRelease release = makeRelease(shortVersion, build);
    // The parsed date is set only for flagged rows; the raw date is always assigned, so a none row
    // clears it.
    if (parsedDate)
        release.pubDate = december1;
    release.pubDateRaw = rawDate;
    QCOMPARE(PreviewModel::sparkleSubtitle(makeApp("Foo", localShort, localBuild), release), expected);
}

// The title is hidden when, trimmed, it is just the version, optionally after "Version" in any
// case, or when it is blank; otherwise it shows trimmed.
void PreviewModelTest::showsTheItemTitleOnlyWhenItSaysMore_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected"); // empty: no title line
    QTest::newRow("version itself") << "2.0"
                                    << "";
    QTest::newRow("version with spaces") << " 2.0\n"
                                         << "";
    QTest::newRow("Version prefix") << "Version 2.0"
                                    << "";
    QTest::newRow("prefix in other case") << "VERSION 2.0"
                                          << "";
    QTest::newRow("empty") << "  "
                           << "";
    QTest::newRow("beta") << "2.0 beta"
                          << "2.0 beta";
    QTest::newRow("other words") << " Release 2.0 "
                                 << "Release 2.0";
}

void PreviewModelTest::showsTheItemTitleOnlyWhenItSaysMore() {
    QFETCH(QString, title);
    QFETCH(QString, expected);
    // The release's version is "2.0", the value each title is checked against; value_or turns a
    // hidden title into the empty string the rows expect.
    const auto shown = PreviewModel::nonRedundantItemTitle(makeRelease("2.0", "200", title.toStdString()));
    QCOMPARE(shown.value_or(QString()), expected);
}

// Index is zero-based and the label shows it plus one, so index 11 gives "#12"; a present channel
// shows in brackets even when empty.
void PreviewModelTest::labelsMenuEntries_data() {
    QTest::addColumn<OptText>("build");
    QTest::addColumn<bool>("parsedDate");
    QTest::addColumn<OptText>("channel");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("everything") << OptText("210") << true << OptText("beta") << 0
                                << "#1: v2.1 (210) \u2014 Dec 1, 2026 [beta]";
    QTest::newRow("build equals version") << OptText("2.1") << false << OptText() << 4 << "#5: v2.1";
    QTest::newRow("raw date only, empty channel")
        << OptText() << false << OptText("") << 11 << "#12: v2.1 []";
}

void PreviewModelTest::labelsMenuEntries() {
    QFETCH(OptText, build);
    QFETCH(bool, parsedDate);
    QFETCH(OptText, channel);
    QFETCH(int, index);
    QFETCH(QString, expected);
    SparkleRelease release = makeRelease("2.1", build);
    // Every release has a raw date, so the rows without a parsed date show that a raw date never
    // reaches the label.
    release.pubDateRaw = "Tue, 01 Dec 2026";
    if (parsedDate)
        release.pubDate = december1;
    release.channel = channel;
    QCOMPARE(PreviewModel::menuLabel(release, index), expected);
}

// Expanded cards grow their notes with the available height (380 at 500, 690 at 1000), while
// compact and standard rows give fixed-looking heights and width limits.
void PreviewModelTest::sizesTheCard_data() {
    QTest::addColumn<SparkleWindowSize>("size");
    QTest::addColumn<double>("available");
    QTest::addColumn<int>("notesHeight");
    QTest::addColumn<int>("maximumWidth"); // 0: no limit
    QTest::newRow("compact") << SparkleWindowSize::compact << 1000.0 << 240 << 540;
    QTest::newRow("standard") << SparkleWindowSize::standard << 200.0 << 340 << 680;
    QTest::newRow("expanded, short") << SparkleWindowSize::expanded << 500.0 << 380 << 0;
    QTest::newRow("expanded, tall") << SparkleWindowSize::expanded << 1000.0 << 690 << 0;
}

void PreviewModelTest::sizesTheCard() {
    QFETCH(SparkleWindowSize, size);
    QFETCH(double, available);
    QFETCH(int, notesHeight);
    QFETCH(int, maximumWidth);
    QCOMPARE(PreviewModel::notesHeight(size, available), notesHeight);
    // A card without a width limit gives nullopt, which value_or maps to the 0 used in the rows.
    QCOMPARE(PreviewModel::cardMaximumWidth(size).value_or(0), maximumWidth);
}

void PreviewModelTest::makesTileInitials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two letters") << "iTerm2"
                                 << "IT";
    QTest::newRow("accented first letter") << QStringLiteral("\u00e9clair") << QStringLiteral("\u00c9C");
    QTest::newRow("combining accent") << QStringLiteral("e\u0301te") << QStringLiteral("E\u0301T");
    QTest::newRow("one letter") << "x"
                                << "X";
    QTest::newRow("empty") << ""
                           << "";
}

void PreviewModelTest::makesTileInitials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(PreviewModel::tileInitials(name), initials);
}

// Walks one app through idle, failed, loaded-empty and loaded states, then clears the selection,
// checking the content chosen at each step.
void PreviewModelTest::choosesContentFromState() {
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    QCOMPARE(PreviewModel::contentChoice(state.selection()),
             PreviewContent::loading); // never requested: idle

    StateSeeding::setFeedLoadState(state, app.id,
                                   FeedLoadState::failed(QStringLiteral("HTTP 500 while fetching x")));
    QCOMPARE(PreviewModel::contentChoice(state.selection()), PreviewContent::error);

    SparkleFeed empty = feedOf({});
    // The empty-feed caption quotes this byte count, hence 512 in the expected text.
    empty.byteCount = 512;
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(empty));
    QCOMPARE(PreviewModel::contentChoice(state.selection()), PreviewContent::emptyFeed);
    QCOMPARE(PreviewModel::emptyFeedCaption(empty),
             QStringLiteral("The XML parsed successfully (512 bytes), but contains 0 <item> entries."));
    QCOMPARE(PreviewModel::emptyFeedTitle(app),
             "No releases found in " + PreviewTestSamples::isolated("Foo") + "'s feed");

    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({makeRelease("1", "1")})));
    QCOMPARE(PreviewModel::contentChoice(state.selection()), PreviewContent::stage);

    // With nothing selected the toolbar offers neither the notes source picker nor a notes page
    // URL.
    StateSeeding::setSelectedAppID(state, std::nullopt);
    QCOMPARE(PreviewModel::contentChoice(state.selection()), PreviewContent::noSelection);
    const PreviewToolbarModel toolbar = PreviewModel::toolbarModel(state.selection());
    QVERIFY(!toolbar.showsNotesSourcePicker);
    QVERIFY(!toolbar.notesPageURL);
}

// Three releases: both inline notes and a link, inline notes only, and a link with a space that
// does not parse as a URL and has no inline notes.
void PreviewModelTest::showsToolbarControlsByRule() {
    const TrackedApp app = makeApp("Foo");
    SparkleRelease both = makeRelease("2", "2");
    both.descriptionHTML = "<p>x</p>";
    both.releaseNotesLink = "https://example.com/notes";
    SparkleRelease inlineOnly = both;
    inlineOnly.releaseNotesLink.reset();
    SparkleRelease badLink = both;
    badLink.descriptionHTML.reset();
    badLink.releaseNotesLink = "https://example.com/a notes";
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({both, inlineOnly, badLink})));

    PreviewToolbarModel model = PreviewModel::toolbarModel(state.selection());
    // The picker shows only when a release has both sources; in automatic mode its index is -1,
    // and choosing the external link makes it 1.
    QVERIFY(model.showsNotesSourcePicker);
    QCOMPARE(model.notesSourceIndex, -1);
    QCOMPARE(model.notesPageURL, std::optional<QUrl>(QUrl(QStringLiteral("https://example.com/notes"))));
    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    QCOMPARE(PreviewModel::toolbarModel(state.selection()).notesSourceIndex, 1);
    QVERIFY(PreviewModel::windowCardModel(state.selection(), app, *state.currentLoadState().feed(), both, 600)
                .showsExternalCapsule);

    state.goOlder(); // inline notes only; navigation sets the source back to auto
    model = PreviewModel::toolbarModel(state.selection());
    QVERIFY(!model.showsNotesSourcePicker);
    QCOMPARE(model.notesSourceIndex, -1);
    QVERIFY(!model.notesPageURL);

    // The second goOlder reaches the unparseable link: the toolbar gets no page URL, yet the card
    // still shows the external capsule.
    state.goOlder(); // a link that does not parse: no button, but the capsule shows
    model = PreviewModel::toolbarModel(state.selection());
    QVERIFY(!model.notesPageURL);
    QVERIFY(
        PreviewModel::windowCardModel(state.selection(), app, *state.currentLoadState().feed(), badLink, 600)
            .showsExternalCapsule);
    // The live badge appears only once a draft is being watched, here in a temporary folder that
    // lives to the end of the test.
    QVERIFY(!model.showsLiveBadge);
    QTemporaryDir drafts;
    watchADraft(state, drafts);
    QVERIFY(PreviewModel::toolbarModel(state.selection()).showsLiveBadge);
}

// Zero bytes reads "Zero KB" and 20560 bytes "21 KB"; a missing response time leaves no time text,
// and notes of only spaces are passed through unchanged rather than treated as empty.
void PreviewModelTest::buildsTheFeedInfoStrip() {
    TrackedApp app = makeApp("Foo");
    SparkleFeed feed = feedOf({});
    feed.byteCount = 0;
    feed.responseTimeMs.reset();
    FeedInfoStripModel strip = PreviewModel::feedInfoStripModel(app, feed);
    QCOMPARE(strip.feedURL, QStringLiteral("https://example.com/appcast.xml"));
    QVERIFY(!strip.responseTime);
    QCOMPARE(strip.feedSize, QStringLiteral("Zero KB"));
    QVERIFY(!strip.notes);
    app.notes = "  ";
    feed.responseTimeMs = 87;
    feed.byteCount = 20560;
    strip = PreviewModel::feedInfoStripModel(app, feed);
    QCOMPARE(strip.responseTime, std::optional<QString>(QStringLiteral("87 ms")));
    QCOMPARE(strip.feedSize, QStringLiteral("21 KB"));
    QCOMPARE(strip.notes, std::optional<QString>(QStringLiteral("  ")));
}

// Apps are listed above, shown, idle, famous; only idle has no seeded state, and its feed is a
// local file read ahead rather than loaded.
void PreviewModelTest::findsTheNotesAStepMayShow() {
    TrackedApp above = makeApp("Above");
    above.feedURL = "https://above.example/appcast.xml";
    const TrackedApp shown = makeApp("Shown");
    // A local feed, which is read ahead once the app next to it is selected.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString idleFeed = folder.filePath(QStringLiteral("idle.xml"));
    {
        QFile file(idleFeed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
                   "<item><title>Idle 1</title><sparkle:version>1</sparkle:version></item></channel></rss>");
    }
    TrackedApp idle = makeApp("Idle");
    idle.feedURL = CastwardenKit::URL::fileURL(idleFeed.toStdString()).absoluteString;
    TrackedApp famous = makeApp("Famous");
    famous.category = FeedCategory::famous;
    AppState state(AppState::EphemeralApps{{above, shown, idle, famous}});
    StateSeeding::setFeedLoadState(
        state, above.id, FeedLoadState::loaded(feedOf({makeRelease("a1", "1"), makeRelease("a2", "2")})));
    StateSeeding::setFeedLoadState(
        state, shown.id,
        FeedLoadState::loaded(
            feedOf({makeRelease("s1", "1"), makeRelease("s2", "2"), makeRelease("s3", "3")})));
    StateSeeding::setFeedLoadState(
        state, famous.id, FeedLoadState::loaded(feedOf({makeRelease("f1", "1"), makeRelease("f2", "2")})));
    // A remembered index beyond the feed shows its last release, as selecting the app would.
    StateSeeding::setReleaseIndex(state, above.id, 7);
    const auto ids = [&] {
        std::vector<std::string> result;
        for (const ReleaseNotesInputs& inputs : PreviewModel::adjacentNotes(state.selection()))
            result.push_back(inputs.release.id);
        return result;
    };
    using Ids = std::vector<std::string>;

    // Release 1 of three sits between "s1" (newer, index 0) and "s3" (older); the window's
    // external-link mode and dark appearance are set before asking.
    state.selectApp(shown);
    state.selectRelease(1);
    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    state.window().setPreviewAppearance(PreviewAppearance::dark);
    // Newer, older, then the apps above and below; the app below has no feed yet.
    QCOMPARE(ids(), (Ids{"id-s1-1", "id-s3-3", "id-a2-2"}));
    for (const ReleaseNotesInputs& inputs : PreviewModel::adjacentNotes(state.selection())) {
        // Neighbour inputs always use automatic mode whatever the window's mode, but follow the
        // window's appearance.
        QCOMPARE(inputs.mode, NotesSourceMode::automatic);
        QCOMPARE(inputs.appearance, PreviewAppearance::dark);
    }
    // The third entry comes from the app above, so its relative links resolve against that app's
    // own feed URL.
    QCOMPARE(PreviewModel::adjacentNotes(state.selection())[2].baseURLString, OptText(above.feedURL));

    // At index 0 there is no newer release, leaving the older "s2" and the app above's "a2".
    state.selectRelease(0);
    QCOMPARE(ids(), (Ids{"id-s2-2", "id-a2-2"}));
    // The app below joins once its feed is read ahead, though it is not loaded.
    QSignalSpy readAhead(&state.library(), &Castwarden::LibrarySession::feedsReadAhead);
    // Waits for the read-ahead signal; the idle app then stays idle in load state, yet its
    // prepared feed supplies the release that joins the list.
    CW_TRY_COMPARE(readAhead.count(), 1);
    QVERIFY(state.library().feedLoadState(idle.id).isIdle());
    const std::string idleRelease = state.library().feedToPrepare(idle.id)->items.at(0).id;
    QCOMPARE(ids(), (Ids{"id-s2-2", "id-a2-2", idleRelease}));
    // Out of the visible list: its own releases only.
    state.window().setCategoryFilter(CategoryFilter::famous);
    QCOMPARE(ids(), (Ids{"id-s2-2"}));
    // Famous is alone in the filtered list and starts at its first release, so only the older "f2"
    // appears; with all apps visible, idle becomes the app above it and its release joins.
    state.selectApp(famous);
    QCOMPARE(ids(), (Ids{"id-f2-2"}));
    state.window().setCategoryFilter(CategoryFilter::all);
    QCOMPARE(ids(), (Ids{"id-f2-2", idleRelease}));
    // Without a selection there are no neighbours at all.
    StateSeeding::setSelectedAppID(state, std::nullopt);
    QVERIFY(PreviewModel::adjacentNotes(state.selection()).empty());
}

// TZ is set before QApplication and ICU's default locale is set to US English so dates format as
// "Dec 1, 2026" in the expected strings.
int main(int argc, char** argv) {
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    UI::Theme::install(app);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    PreviewModelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PreviewModelTest.moc"
