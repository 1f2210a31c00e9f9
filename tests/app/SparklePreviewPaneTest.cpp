// The preview pane: the badge row, the card and toolbar on screen, and the pane driving AppState.
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/AppState.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/platform/Clipboard.h"
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/preview/FlowBadgesRow.h"
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/preview/ReleaseNotesController.h"
#include "Castwarden/preview/SoftShadow.h"
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/preview/WrappingLabel.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/support/URL.h"
#include "PreviewTestSamples.h"
#include "support/AuditSamples.h"
#include "support/IconPixels.h"
#include "support/TestHTTPServer.h"
#include "support/WebEngineTestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unicode/locid.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>

using namespace Castwarden;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleDelta;
using CastwardenKit::SparkleEnclosure;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TimePoint;
using CastwardenKit::TrackedApp;
using CastwardenKit::UUID;
using OptText = std::optional<std::string>;

Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(SparkleWindowSize)
Q_DECLARE_METATYPE(std::optional<SparkleEnclosure>)
Q_DECLARE_METATYPE(UI::Appearance)

namespace {

using PreviewTestSamples::feedOf;
using PreviewTestSamples::makeApp;
using PreviewTestSamples::makeRelease;
using PreviewTestSamples::watchADraft;

QStringList badgeTexts(const std::vector<Badge>& badges) {
    QStringList texts;
    for (const Badge& badge : badges)
        texts << badge.text;
    return texts;
}

// A widget of the pane as it stands once the updates of this turn have run.
template <typename T> T* child(QWidget* root, const char* name) {
    QCoreApplication::processEvents();
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

bool shown(QWidget* widget) {
    return !widget->isHidden();
}

// A release with all six badges, its channel a long one.
SparkleRelease sixBadgeRelease() {
    SparkleRelease release = makeRelease("4.2", "420");
    SparkleEnclosure enclosure;
    enclosure.url = "https://example.com/Badger-4.2.zip";
    enclosure.edSignature = CastwardenTest::validEdSignature();
    enclosure.length = 48234567;
    release.enclosure = enclosure;
    release.minimumSystemVersion = "10.15.7";
    release.channel = "release-candidate-beta";
    release.isCriticalUpdate = true;
    for (const char* from : {"410", "400"}) {
        SparkleDelta delta;
        delta.fromVersion = from;
        release.deltas.push_back(delta);
    }
    release.descriptionHTML = "<p>Faster.</p>";
    return release;
}

// The preview's width in the window at its default size, 1240 wide, beside the inspector.
constexpr int defaultPreviewWidth =
    1240 - ContentView::sidebarIdealWidth - 1 - ContentView::inspectorIdealWidth - 1;

void settleLayout() {
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// Takes the URLs the desktop would be asked to open.
class OpenedLinks : public QObject {
    Q_OBJECT

public:
    std::vector<QUrl> urls;
    OpenedLinks() {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~OpenedLinks() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// A pane shown at `size` with the state's current release, laid out.
std::unique_ptr<SparklePreviewPane> shownPane(AppState& state, QSize size) {
    auto pane = std::make_unique<SparklePreviewPane>(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(*pane, state);
    pane->resize(size);
    pane->show();
    if (!QTest::qWaitForWindowExposed(pane.get()))
        qFatal("the pane was not shown");
    settleLayout();
    return pane;
}

// The state with one app whose feed holds `release`, selected.
void seed(AppState& state, const TrackedApp& app, const SparkleRelease& release) {
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({release})));
    StateSeeding::setSelectedAppID(state, app.id);
}

// A word of `length` letters, no break in it.
std::string longWord(int length) {
    std::string word;
    for (int index = 0; index < length; ++index)
        word += char('a' + index % 26);
    return word;
}

// The contrast a text reaches in `image` over `area`: the fill is the commonest colour there, the
// text the pixel that stands out most from it.
double drawnContrast(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.empty())
        return 0;
    const QColor fill = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                            return a.second < b.second;
                                        })->first);
    double best = 1;
    for (const auto& [rgb, count] : counts)
        best = std::max(best, UI::Theme::contrastRatio(QColor::fromRgb(rgb), fill));
    return best;
}

} // namespace

class SparklePreviewPaneTest : public QObject {
    Q_OBJECT

private slots:
    void enablesNavigationAtTheEnds();
    void shadowDrawsAlikeKeptOrNot();
    void choosesBadges_data();
    void choosesBadges();
    void judgesSignatureForm_data();
    void judgesSignatureForm();
    void cardFollowsTheState();
    void cardKeepsItsWidthWithManyBadges_data();
    void cardKeepsItsWidthWithManyBadges();
    void shortensLongestPillsFirst_data();
    void shortensLongestPillsFirst();
    void toolbarShowsEveryLabelWhole_data();
    void toolbarShowsEveryLabelWhole();
    void releaseMenuScrollsInOneColumn();
    void darkCardDrawsDarkControls();
    void buttonsDriveTheState();
    void retryPassesThroughProgress();
    void expandedNotesFollowTheWindow();
    void headerShowsEveryLineWhole_data();
    void headerShowsEveryLineWhole();
    void cardStaysInsideItsColumn_data();
    void cardStaysInsideItsColumn();
    void fitsTheMenuTitle_data();
    void fitsTheMenuTitle();
    void cardTextsReadOnTheirFills_data();
    void cardTextsReadOnTheirFills();
    void grabsPreviews();
};

// A shadow too large to keep as an image is drawn straight away, and looks the same as a kept one.
void SparklePreviewPaneTest::shadowDrawsAlikeKeptOrNot() {
    const SoftShadow shadow;
    const QRectF shape(40, 30, 160, 90);
    const auto draw = [&] {
        QImage image(260, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shadow.paint(painter, shape);
        return image;
    };
    QPixmapCache::clear();
    const QImage kept = draw();
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(1);
    const QImage drawn = draw();
    QPixmapCache::setCacheLimit(limit);
    int differing = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            differing += std::abs(qAlpha(kept.pixel(x, y)) - qAlpha(drawn.pixel(x, y))) > 2;
    QVERIFY(qAlpha(kept.pixel(120, 130)) > 0);
    QCOMPARE(differing, 0);
}

void SparklePreviewPaneTest::choosesBadges_data() {
    QTest::addColumn<std::optional<SparkleEnclosure>>("enclosure");
    QTest::addColumn<OptText>("minimumSystem");
    QTest::addColumn<int>("deltas");
    QTest::addColumn<OptText>("channel");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QStringList>("texts");
    const auto enclosure = [](OptText ed, OptText dsa, std::optional<std::int64_t> length) {
        SparkleEnclosure e;
        e.url = "https://example.com/a.zip";
        e.edSignature = std::move(ed);
        e.dsaSignature = std::move(dsa);
        e.length = length;
        return std::optional<SparkleEnclosure>(e);
    };
    const std::string good = CastwardenTest::validEdSignature();
    QTest::newRow("everything, in order")
        << enclosure(good, std::nullopt, 1234567) << OptText("13.0") << 2 << OptText("beta") << true
        << QStringList{"EdDSA Signed", "macOS 13.0+", "1.2 MB", "2 deltas", "beta", "Critical"};
    QTest::newRow("malformed EdDSA") << enclosure("abc", "dsa", 0) << OptText() << 1 << OptText() << false
                                     << QStringList{"EdDSA Invalid", "1 delta"};
    QTest::newRow("empty EdDSA, DSA") << enclosure("", "MC0CFQ", -5) << OptText("") << 0 << OptText("")
                                      << false << QStringList{"Legacy DSA"};
    QTest::newRow("empty DSA text") << enclosure(std::nullopt, "", std::nullopt) << OptText() << 0
                                    << OptText() << false << QStringList{"Legacy DSA"};
    QTest::newRow("no signatures") << enclosure(std::nullopt, std::nullopt, 10) << OptText() << 0 << OptText()
                                   << false << QStringList{"Unsigned", "10 bytes"};
    QTest::newRow("no enclosure, signed deltas")
        << std::optional<SparkleEnclosure>() << OptText(" 12 ") << 1 << OptText() << false
        << QStringList{"Unsigned", "macOS  12 +", "1 delta"};
}

void SparklePreviewPaneTest::choosesBadges() {
    QFETCH(std::optional<SparkleEnclosure>, enclosure);
    QFETCH(OptText, minimumSystem);
    QFETCH(int, deltas);
    QFETCH(OptText, channel);
    QFETCH(bool, critical);
    QFETCH(QStringList, texts);
    SparkleRelease release;
    release.enclosure = enclosure;
    release.minimumSystemVersion = minimumSystem;
    release.channel = channel;
    release.isCriticalUpdate = critical;
    for (int i = 0; i < deltas; ++i) {
        SparkleDelta delta;
        delta.fromVersion = std::to_string(i);
        delta.edSignature = CastwardenTest::validEdSignature();
        release.deltas.push_back(delta);
    }
    const std::vector<Badge> badges = FlowBadgesRow::badges(release);
    QCOMPARE(badgeTexts(badges), texts);
    if (texts.size() == 6) {
        using UI::ColorRole;
        const std::vector<Badge> expected = {
            {"EdDSA Signed", UI::Symbol("lock.shield.fill"), ColorRole::green},
            {"macOS 13.0+", UI::Symbol("laptopcomputer"), ColorRole::secondaryText},
            {"1.2 MB", UI::Symbol("arrow.down.circle"), ColorRole::secondaryText},
            {"2 deltas", UI::Symbol("bolt.fill"), ColorRole::blue},
            {"beta", UI::Symbol("tag.fill"), ColorRole::purple},
            {"Critical", UI::Symbol("exclamationmark.octagon.fill"), ColorRole::red}};
        QVERIFY(badges == expected);
    }
    for (const Badge& badge : badges)
        QVERIFY2(UI::Symbols::isKnown(badge.icon), badge.icon.name().data());
}

void SparklePreviewPaneTest::judgesSignatureForm_data() {
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("wellFormed");
    const QByteArray good = QByteArray::fromStdString(CastwardenTest::validEdSignature());
    QTest::newRow("64 bytes") << good << true;
    QTest::newRow("trailing line break") << good + "\n" << false;
    QTest::newRow("leading space") << " " + good << false;
    QTest::newRow("32 bytes") << QByteArray(32, 'a').toBase64() << false;
    QTest::newRow("65 bytes") << QByteArray(65, 'a').toBase64() << false;
    QTest::newRow("URL-safe character") << "-" + good.mid(1) << false;
    QTest::newRow("outside the alphabet") << QByteArray(86, '!') + "==" << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void SparklePreviewPaneTest::judgesSignatureForm() {
    QFETCH(QByteArray, signature);
    QFETCH(bool, wellFormed);
    QCOMPARE(FlowBadgesRow::isWellFormedEdDSASignature(signature.toStdString()), wellFormed);
}

void SparklePreviewPaneTest::enablesNavigationAtTheEnds() {
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    SparkleRelease only = makeRelease("2.1", "2.1");
    only.enclosure = SparkleEnclosure{};
    only.enclosure->url = "   ";
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({only})));
    // Older and Newer follow the window's commands, as the menu's items do.
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    auto* older = child<QPushButton>(&pane, "olderButton");
    auto* newer = child<QPushButton>(&pane, "newerButton");
    const auto enabled = [&] {
        QCoreApplication::processEvents();
        return std::pair(older->isEnabled(), newer->isEnabled());
    };
    QCOMPARE(enabled(), std::pair(false, false));
    QCOMPARE(older->toolTip(), QStringLiteral("Previous (older) release in feed (Ctrl+[)"));
    QCOMPARE(newer->toolTip(), QStringLiteral("Next (newer) release in feed (Ctrl+])"));
    ReleaseActionRowModel row = PreviewModel::actionRowModel(only);
    QCOMPARE(row.versionText, QStringLiteral("v2.1"));
    QVERIFY(!row.buildText);
    QCOMPARE(row.downloadURL,
             std::optional<QString>(QStringLiteral("   "))); // shown, though it will not open
    const std::vector<ReleaseMenuEntry> single =
        PreviewModel::menuEntries(*state.currentLoadState().feed(), 0);
    QCOMPARE(single.size(), 1u);
    QVERIFY(single[0].checked);

    std::vector<SparkleRelease> items;
    for (int build = 3; build >= 1; --build)
        items.push_back(makeRelease("1." + std::to_string(build), std::to_string(build)));
    items[1].enclosure = SparkleEnclosure{}; // an empty URL: no download buttons
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf(items)));
    QCOMPARE(enabled(), std::pair(true, false));
    row = PreviewModel::actionRowModel(items[0]);
    QCOMPARE(row.buildText, std::optional<QString>(QStringLiteral("(3)")));
    QVERIFY(!PreviewModel::actionRowModel(items[1]).downloadURL);
    older->click();
    QCOMPARE(state.currentReleaseIndex(), 1);
    QCOMPARE(enabled(), std::pair(true, true));
    older->click();
    QCOMPARE(enabled(), std::pair(false, true));
    older->click(); // disabled: stays on the last
    QCOMPARE(state.currentReleaseIndex(), 2);
    const std::vector<ReleaseMenuEntry> entries =
        PreviewModel::menuEntries(*state.currentLoadState().feed(), 2);
    QCOMPARE(entries.size(), 3u);
    QCOMPARE(entries[0].label, QStringLiteral("#1: v1.3 (3)"));
    QVERIFY(!entries[0].checked && !entries[1].checked && entries[2].checked);
    newer->click();
    QCOMPARE(state.currentReleaseIndex(), 1);

    // A stored index past the end shows the last item, counted from 1.
    StateSeeding::setReleaseIndex(state, app.id, 40);
    const WindowCardModel card = PreviewModel::windowCardModel(
        state.selection(), app, *state.currentLoadState().feed(), items[2], 600);
    QCOMPARE(card.counter, QStringLiteral("3 / 3"));
}

void SparklePreviewPaneTest::cardFollowsTheState() {
    TrackedApp app = makeApp("Acme App", "2.0", "200");
    app.category = FeedCategory::famous;
    AppState state(AppState::EphemeralApps{{app}});
    SparkleFeed feed = CastwardenTest::healthyFeed();
    feed.channelLink = "https://acme.com/";
    feed.items[0].releaseNotesLink = "https://acme.com/notes/2.1";
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(900, 800);

    auto* content = child<QStackedWidget>(&pane, "previewContent");
    auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
    QCOMPARE(content->currentWidget()->objectName(), QStringLiteral("sparkleStage"));
    QCOMPARE(child<UI::Capsule>(card, "releaseCounter")->text(), QStringLiteral("1 / 2"));
    QCOMPARE(child<UI::PlainLabel>(card, "headlineLabel")->text(),
             QStringLiteral("A new version of Acme App is available!"));
    QCOMPARE(
        child<UI::PlainLabel>(card, "subtitleLabel")->text(),
        QStringLiteral("Acme App 2.1 (build 210) is available \u2014 you have 2.0 (build 200) installed. "
                       "Released Dec 1, 2026."));
    QCOMPARE(badgeTexts(card->badgesRow()->shownBadges()),
             (QStringList{"EdDSA Signed", "macOS 13.0+", "1.2 MB"}));
    // "Version 210" names the build, which the version 2.1 does not say.
    QCOMPARE(child<UI::PlainLabel>(card, "itemTitleLabel")->text(), QStringLiteral("\u2022 Version 210"));
    QVERIFY(!shown(child<UI::Capsule>(card, "externalHTMLCapsule")));
    QCOMPARE(child<QWidget>(card, "releaseNotesBox")->maximumHeight(), 240);

    // The web view reloads only when its page changes.
    const ReleaseNotesController* notes = card->notesView()->controller();
    QVERIFY(notes);
    const std::string firstKey = notes->lastRenderKey();
    QVERIFY(firstKey.find("https://acme.com/notes/2.1") != std::string::npos);
    state.window().setPreviewSize(SparkleWindowSize::standard);
    QCoreApplication::processEvents();
    QCOMPARE(child<QWidget>(card, "releaseNotesBox")->maximumHeight(), 340);
    QCOMPARE(notes->lastRenderKey(), firstKey);

    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    QVERIFY(shown(child<UI::Capsule>(card, "externalHTMLCapsule")));
    QVERIFY(notes->isShowingExternalPage());
    state.window().setPreviewAppearance(PreviewAppearance::dark);
    QCoreApplication::processEvents();
    QCOMPARE(UI::Theme::appearanceOf(card), UI::Appearance::dark);
    QCOMPARE(UI::Theme::appearanceOf(child<FeedInfoStrip>(&pane, "feedInfoStrip")),
             UI::Theme::applicationAppearance());

    state.goOlder();
    QCOMPARE(child<UI::Capsule>(card, "releaseCounter")->text(), QStringLiteral("2 / 2"));
    QVERIFY(!shown(child<UI::Capsule>(card, "externalHTMLCapsule")));
    QVERIFY(!notes->isShowingExternalPage());
    QVERIFY(notes->lastRenderKey().rfind("200|false|Dark|", 0) == 0);
    QCOMPARE(child<PreviewToolbar>(&pane, "previewToolbar")->model().notesSourceIndex, -1);
}

void SparklePreviewPaneTest::cardKeepsItsWidthWithManyBadges_data() {
    QTest::addColumn<int>("paneWidth");
    QTest::newRow("the window's narrowest") << int(ContentView::previewMinimumWidth);
    QTest::newRow("1240 x 760 beside the inspector") << defaultPreviewWidth;
    QTest::newRow("wide") << 1000;
}

void SparklePreviewPaneTest::cardKeepsItsWidthWithManyBadges() {
    QFETCH(int, paneWidth);
    const TrackedApp badger = makeApp("Badger");
    const TrackedApp other = makeApp("Other");
    AppState state(AppState::EphemeralApps{{badger, other}});
    StateSeeding::setFeedLoadState(state, badger.id, FeedLoadState::loaded(feedOf({sixBadgeRelease()})));
    StateSeeding::setFeedLoadState(state, other.id, FeedLoadState::loaded(CastwardenTest::healthyFeed()));
    StateSeeding::setSelectedAppID(state, badger.id);
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(paneWidth, 760);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto* stage = child<QScrollArea>(&pane, "sparkleStage");
    auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
    auto* headline = child<UI::PlainLabel>(card, "headlineLabel");

    const auto checkCard = [&](const QString& name) {
        // Several layout passes: the card's width must not feed back into its column's.
        settleLayout();
        const int column = stage->widget()->width();
        QCOMPARE(column, stage->viewport()->width());
        QCOMPARE(card->width(), std::min(540, column - 40));
        const int left = card->x();
        const int right = column - card->geometry().right() - 1;
        QVERIFY2(std::abs(left - right) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(left).arg(right)));
        QVERIFY(card->isVisible());
        QCOMPARE(headline->text(), QStringLiteral("A new version of %1 is available!").arg(name));
    };
    checkCard(QStringLiteral("Badger"));

    // One line of six pills inside the card; the shortened ones alike, none longer than they.
    FlowBadgesRow* row = card->badgesRow();
    QCOMPARE(row->shownBadges().size(), 6u);
    QVERIFY(QRect(QPoint(), card->size()).contains(QRect(row->mapTo(card, QPoint()), row->size())));
    const QList<UI::Capsule*> pills = row->findChildren<UI::Capsule*>(QStringLiteral("badge"));
    QCOMPARE(pills.size(), 6);
    int lineTop = -1;
    int shortest = std::numeric_limits<int>::max(), longest = 0, longestWhole = 0;
    for (UI::Capsule* pill : pills) {
        QVERIFY2(pill->isVisible(), qPrintable(pill->text()));
        QVERIFY(row->rect().contains(pill->geometry()));
        if (pill->isElided()) {
            shortest = std::min(shortest, pill->width());
            longest = std::max(longest, pill->width());
        } else {
            longestWhole = std::max(longestWhole, pill->width());
        }
        if (lineTop >= 0)
            QCOMPARE(pill->y(), lineTop);
        lineTop = pill->y();
    }
    if (longest > 0) {
        QVERIFY2(longest - shortest <= 1, qPrintable(QStringLiteral("%1 to %2").arg(shortest).arg(longest)));
        QVERIFY2(longestWhole <= longest,
                 qPrintable(QStringLiteral("%1 > %2").arg(longestWhole).arg(longest)));
    }

    // Another app and back: each time the card shows the release of the app selected.
    StateSeeding::setSelectedAppID(state, other.id);
    checkCard(QStringLiteral("Other"));
    StateSeeding::setSelectedAppID(state, badger.id);
    checkCard(QStringLiteral("Badger"));
}

void SparklePreviewPaneTest::shortensLongestPillsFirst_data() {
    QTest::addColumn<std::vector<int>>("hints");
    QTest::addColumn<std::vector<int>>("minimums");
    QTest::addColumn<int>("width");
    QTest::addColumn<std::vector<int>>("widths");
    const std::vector<int> hints = {80, 60, 70};
    const std::vector<int> minimums = {30, 30, 30};
    // The pills and two gaps of 6 take 222 at full width.
    QTest::newRow("room to spare") << hints << minimums << 300 << hints;
    QTest::newRow("exactly enough") << hints << minimums << 222 << hints;
    QTest::newRow("the longest give way alike") << hints << minimums << 200 << std::vector<int>{64, 60, 64};
    QTest::newRow("then all three, the spare pixel first")
        << hints << minimums << 160 << std::vector<int>{50, 49, 49};
    QTest::newRow("a short pill stays whole")
        << std::vector<int>{40, 120, 120} << minimums << 200 << std::vector<int>{40, 74, 74};
    QTest::newRow("all at their minimums") << hints << minimums << 102 << std::vector<int>{30, 30, 30};
    QTest::newRow("the last pills leave") << hints << minimums << 70 << std::vector<int>{30, 30, 0};
    QTest::newRow("no pills") << std::vector<int>{} << std::vector<int>{} << 50 << std::vector<int>{};
}

void SparklePreviewPaneTest::shortensLongestPillsFirst() {
    QFETCH(std::vector<int>, hints);
    QFETCH(std::vector<int>, minimums);
    QFETCH(int, width);
    QFETCH(std::vector<int>, widths);
    QCOMPARE(FlowBadgesRow::pillWidths(hints, minimums, width), widths);
}

void SparklePreviewPaneTest::toolbarShowsEveryLabelWhole_data() {
    QTest::addColumn<int>("paneWidth");
    QTest::newRow("the window's narrowest") << int(ContentView::previewMinimumWidth);
    QTest::newRow("1240 x 760 beside the inspector") << defaultPreviewWidth;
    QTest::newRow("wide") << 1200;
}

void SparklePreviewPaneTest::toolbarShowsEveryLabelWhole() {
    QFETCH(int, paneWidth);
    const TrackedApp app = makeApp("Foo");
    SparkleRelease release = sixBadgeRelease();
    release.releaseNotesLink = "https://example.com/notes/4.2";
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({release})));
    QTemporaryDir drafts;
    watchADraft(state, drafts);
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(paneWidth, 760);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    settleLayout();

    auto* toolbar = child<PreviewToolbar>(&pane, "previewToolbar");
    QList<QWidget*> controls;
    for (const char* name :
         {"windowSizePicker", "appearancePicker", "notesSourcePicker", "liveBadge", "openNotesPageButton"})
        controls << child<QWidget>(toolbar, name);
    for (int index = 0; index < controls.size(); ++index) {
        QWidget* control = controls[index];
        QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
        QVERIFY2(toolbar->rect().contains(control->geometry()), qPrintable(control->objectName()));
        QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(control->objectName()));
        for (int other = index + 1; other < controls.size(); ++other)
            QVERIFY(!control->geometry().intersects(controls[other]->geometry()));
    }
    // Every segment at its full width, so each label reads whole.
    for (int picker = 0; picker < 3; ++picker)
        for (auto* segment : controls[picker]->findChildren<QAbstractButton*>())
            QVERIFY2(segment->width() >= segment->sizeHint().width(), qPrintable(segment->text()));
    QVERIFY(!static_cast<UI::Capsule*>(controls[3])->isElided());
    // The content starts below the bar, however many lines it took.
    QVERIFY(child<QWidget>(&pane, "previewContent")->y() > toolbar->geometry().bottom());
}

void SparklePreviewPaneTest::releaseMenuScrollsInOneColumn() {
    const TrackedApp app = makeApp("Long");
    std::vector<SparkleRelease> items;
    for (int build = 300; build >= 1; --build)
        items.push_back(makeRelease("1." + std::to_string(build), std::to_string(build)));
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf(items)));
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(900, 700);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    ReleaseActionRow* row = child<SparkleWindowCard>(&pane, "sparkleWindowCard")->actionRow();
    QMenu* menu = row->populatedMenu();
    menu->popup(pane.mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));

    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 300);
    QVERIFY(menu->height() <= menu->screen()->availableGeometry().height());
    const int column = menu->actionGeometry(actions.first()).x();
    for (QAction* action : actions)
        QCOMPARE(menu->actionGeometry(action).x(), column);

    // The keys reach the last entry and bring it into view; choosing it selects that release.
    QTest::keyClick(menu, Qt::Key_End);
    QCOMPARE(menu->activeAction(), actions.last());
    QVERIFY(menu->rect().contains(menu->actionGeometry(actions.last())));
    QTest::keyClick(menu, Qt::Key_Home);
    QCOMPARE(menu->activeAction(), actions.first());
    QVERIFY(menu->rect().contains(menu->actionGeometry(actions.first())));
    QTest::keyClick(menu, Qt::Key_End);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_COMPARE(state.currentReleaseIndex(), 299);
}

void SparklePreviewPaneTest::darkCardDrawsDarkControls() {
    QCOMPARE(UI::Theme::applicationAppearance(), UI::Appearance::light);
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(CastwardenTest::healthyFeed()));
    state.window().setPreviewAppearance(PreviewAppearance::dark);
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(900, 760);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
    QCOMPARE(UI::Theme::appearanceOf(card), UI::Appearance::dark);

    const QPalette dark = UI::Theme::palette(UI::Appearance::dark);
    for (const char* name : {"olderButton", "newerButton", "copyLinkButton"}) {
        auto* button = child<QPushButton>(card, name);
        QVERIFY2(button->isVisible(), name);
        // Enabled colours: Newer is disabled on the newest release, and dimmed on purpose.
        const QPalette& palette = button->palette();
        QCOMPARE(palette.color(QPalette::Active, QPalette::Button), dark.color(QPalette::Button));
        QVERIFY2(UI::Theme::contrastRatio(palette.color(QPalette::Active, QPalette::ButtonText),
                                          palette.color(QPalette::Active, QPalette::Button)) >=
                     UI::Theme::legibleContrast,
                 name);
    }
    // The chevrons are light on the dark fill, and the disabled one (Newer, on the newest release) dimmer.
    const auto glyph = [](QAbstractButton* button, QIcon::Mode mode) {
        return CastwardenTest::glyphColour(button->icon(), QSize(12, 12), mode);
    };
    auto* older = child<QPushButton>(card, "olderButton");
    auto* newer = child<QPushButton>(card, "newerButton");
    QVERIFY(older->isEnabled() && !newer->isEnabled());
    QVERIFY(glyph(older, QIcon::Normal).lightnessF() > 0.7);
    QVERIFY(glyph(newer, QIcon::Disabled).alpha() < glyph(newer, QIcon::Normal).alpha() / 2);

    // Back to the window's appearance: the controls follow.
    state.window().setPreviewAppearance(PreviewAppearance::light);
    QCoreApplication::processEvents();
    QCOMPARE(older->palette().color(QPalette::Active, QPalette::Button),
             UI::Theme::palette(UI::Appearance::light).color(QPalette::Button));
    QVERIFY(glyph(older, QIcon::Normal).lightnessF() < 0.3);
}

void SparklePreviewPaneTest::buttonsDriveTheState() {
    TrackedApp app = makeApp("Acme App");
    app.notes = "Ships on Tuesdays";
    AppState state(AppState::EphemeralApps{{app}});
    SparkleFeed feed = CastwardenTest::healthyFeed();
    feed.items[1].enclosure->url = "https://acme.com/a b.zip"; // does not parse
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    OpenedLinks opened;

    auto* row = child<ReleaseActionRow>(&pane, "releaseActionRow");
    child<QPushButton>(row, "installUpdateButton")->click();
    QCOMPARE(opened.urls, std::vector<QUrl>{QUrl(QStringLiteral("https://acme.com/App-210.zip"))});
    QCOMPARE(child<QPushButton>(row, "installUpdateButton")->toolTip(),
             QStringLiteral("Open the enclosure download URL in your browser: https://acme.com/App-210.zip"));
    child<QPushButton>(row, "copyLinkButton")->click();
    QCOMPARE(Clipboard::plainText(), QStringLiteral("https://acme.com/App-210.zip"));
    QCOMPARE(state.window().statusBanner().value_or(QString()),
             QStringLiteral("Copied enclosure download URL."));

    child<QPushButton>(row, "olderButton")->click();
    QCOMPARE(state.currentReleaseIndex(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!child<QPushButton>(row, "olderButton")->isEnabled());
    child<QPushButton>(row, "installUpdateButton")->click(); // unparsable: nothing
    QCOMPARE(opened.urls.size(), 1u);
    child<QPushButton>(row, "copyLinkButton")->click();
    QCOMPARE(Clipboard::plainText(), QStringLiteral("https://acme.com/a b.zip"));

    // The menu lists every release and marks the shown one; choosing the shown one resets the source.
    state.window().setNotesSourceMode(NotesSourceMode::inlineHTML);
    QMenu* menu = row->populatedMenu();
    QCOMPARE(menu->actions().size(), 2);
    QVERIFY(menu->actions()[0]->icon().isNull());
    QVERIFY(!menu->actions()[1]->icon().isNull());
    menu->actions()[1]->trigger();
    QCOMPARE(state.window().notesSourceMode(), NotesSourceMode::automatic);
    menu->actions()[0]->trigger();
    QCOMPARE(state.currentReleaseIndex(), 0);
    child<QPushButton>(row, "olderButton")->click();
    child<QPushButton>(row, "newerButton")->click();
    QCOMPARE(state.currentReleaseIndex(), 0);

    auto* strip = child<FeedInfoStrip>(&pane, "feedInfoStrip");
    QVERIFY(shown(child<UI::PlainLabel>(strip, "appNotesLabel")->parentWidget()));
    child<QPushButton>(strip, "copyFeedURLButton")->click();
    QCOMPARE(Clipboard::plainText(), QStringLiteral("https://example.com/appcast.xml"));
    QCOMPARE(state.window().statusBanner().value_or(QString()), QStringLiteral("Copied feed URL."));

    auto* toolbar = child<PreviewToolbar>(&pane, "previewToolbar");
    child<UI::SegmentedControl>(toolbar, "windowSizePicker")->button(2)->click();
    QCOMPARE(state.window().previewSize(), SparkleWindowSize::expanded);
    child<UI::SegmentedControl>(toolbar, "appearancePicker")->button(1)->click();
    QCOMPARE(state.window().previewAppearance(), PreviewAppearance::light);

    StateSeeding::setSelectedAppID(state, std::nullopt);
    QCOMPARE(child<QStackedWidget>(&pane, "previewContent")->currentWidget()->objectName(),
             QStringLiteral("noSelectionView"));
    QVERIFY(shown(child<UI::SegmentedControl>(toolbar, "windowSizePicker")));
    QVERIFY(!shown(child<UI::SegmentedControl>(toolbar, "notesSourcePicker")));
    QVERIFY(!shown(child<QPushButton>(toolbar, "openNotesPageButton")));
    child<QPushButton>(&pane, "scanApplicationsButton")->click();
    QVERIFY(state.window().isPresenting(SheetKind::scanner));
}

void SparklePreviewPaneTest::retryPassesThroughProgress() {
    CastwardenTest::TestHTTPServer server;
    std::atomic<int> attempts = 0;
    server.route("GET", "/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
        response.status = ++attempts == 1 ? 500 : 404;
    });
    TrackedApp app = makeApp("Broken");
    app.feedURL = server.url("/feed.xml");
    AppState state(AppState::EphemeralApps{{app}});
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    auto* content = child<QStackedWidget>(&pane, "previewContent");
    QCOMPARE(content->currentWidget()->objectName(), QStringLiteral("loadingView"));
    QCOMPARE(child<UI::PlainLabel>(&pane, "loadingTitle")->text(),
             QStringLiteral("Fetching Sparkle feed for Broken\u2026"));
    QCOMPARE(child<UI::PlainLabel>(&pane, "loadingFeedURL")->text(), QString::fromStdString(app.feedURL));

    state.loadFeed(app.id, true);
    QTRY_COMPARE(content->currentWidget()->objectName(), QStringLiteral("errorView"));
    QVERIFY(child<UI::PlainLabel>(&pane, "errorMessage")->text().startsWith(QStringLiteral("HTTP 500")));
    QCOMPARE(child<UI::PlainLabel>(&pane, "errorTitle")->text(),
             QStringLiteral("Could not load Sparkle feed for Broken"));

    QStringList seen;
    connect(content, &QStackedWidget::currentChanged, content,
            [&] { seen << content->currentWidget()->objectName(); });
    child<QPushButton>(&pane, "retryButton")->click();
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen, (QStringList{"loadingView", "errorView"}));
    QVERIFY(child<UI::PlainLabel>(&pane, "errorMessage")->text().startsWith(QStringLiteral("HTTP 404")));

    child<QPushButton>(&pane, "editFeedURLButton")->click();
    QVERIFY(state.window().editingApp());
    QCOMPARE(state.window().editingApp()->id, app.id);
}

void SparklePreviewPaneTest::expandedNotesFollowTheWindow() {
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    seed(state, app, sixBadgeRelease());
    // The whole window: Expanded chosen at 2560 x 1440, then shrunk and grown again.
    ContentView window(state);
    window.resize(2560, 1440);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    settleLayout();
    child<UI::SegmentedControl>(&window, "windowSizePicker")->button(2)->click();
    QCOMPARE(state.window().previewSize(), SparkleWindowSize::expanded);
    auto* stage = child<QScrollArea>(&window, "sparkleStage");
    auto* card = child<SparkleWindowCard>(&window, "sparkleWindowCard");
    auto* notes = child<QWidget>(card, "releaseNotesBox");
    for (const QSize size : {QSize(2560, 1440), QSize(1240, 760), QSize(1600, 1200), QSize(1032, 620)}) {
        window.resize(size);
        settleLayout();
        const int visible = stage->viewport()->height();
        QCOMPARE(notes->height(), std::max(visible - 310, 380));
        // Where the notes fit, the action row stays in view.
        const QRect row(card->actionRow()->mapTo(stage->viewport(), QPoint()), card->actionRow()->size());
        if (visible - 310 >= 380)
            QVERIFY2(row.bottom() < visible,
                     qPrintable(QStringLiteral("%1 of %2").arg(row.bottom()).arg(visible)));
    }
}

void SparklePreviewPaneTest::headerShowsEveryLineWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("paneWidth");
    QTest::newRow("a 300-letter name")
        << QString::fromStdString(longWord(300)) << "2.0" << defaultPreviewWidth;
    QTest::newRow("a 120-letter version")
        << "Foo" << QString::fromStdString(longWord(120)) << defaultPreviewWidth;
    QTest::newRow("a 240-letter draft at the narrowest")
        << QString::fromStdString(longWord(240)) << "2.0" << int(ContentView::previewMinimumWidth);
}

void SparklePreviewPaneTest::headerShowsEveryLineWhole() {
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(int, paneWidth);
    const TrackedApp app = makeApp(name.toStdString(), "1.0");
    AppState state(AppState::EphemeralApps{{app}});
    seed(state, app, makeRelease(version.toStdString(), "500"));
    const auto pane = shownPane(state, QSize(paneWidth, 620));
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");
    auto* headline = child<WrappingLabel>(card, "headlineLabel");
    auto* subtitle = child<WrappingLabel>(card, "subtitleLabel");
    QVERIFY(subtitle->lineCount(subtitle->width()) > 1);
    QWidget* previous = nullptr;
    for (QWidget* below : {static_cast<QWidget*>(headline), static_cast<QWidget*>(subtitle),
                           static_cast<QWidget*>(card->badgesRow())}) {
        if (previous)
            QVERIFY2(previous->geometry().bottom() < below->y(), qPrintable(below->objectName()));
        previous = below;
    }
    for (WrappingLabel* label : {headline, subtitle}) {
        const QString what = label->objectName();
        // Every line has its full height, and the label lies inside the card.
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        QVERIFY2(label->height() >= label->lineCount(label->width()) * QFontMetrics(label->font()).height(),
                 qPrintable(what));
        const QRect inCard(label->mapTo(card, QPoint()), label->size());
        QVERIFY2(QRect(QPoint(), card->size()).contains(inCard), qPrintable(what));
        // Nothing drawn touches the box's top or right edge: no line is cut there.
        const QImage image = label->grab().toImage();
        const QColor ground = image.pixelColor(0, 0);
        const auto inked = [&](int x, int y) { return image.pixelColor(x, y) != ground; };
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(!inked(x, 0), qPrintable(what + " top"));
        for (int y = 0; y < image.height(); ++y)
            QVERIFY2(!inked(image.width() - 1, y), qPrintable(what + " right"));
    }
}

void SparklePreviewPaneTest::cardStaysInsideItsColumn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::newRow("a 45-character version") << "Foo"
                                            << "1.2.3-" + QString::fromStdString(longWord(36)) + "-rc";
    QTest::newRow("a 300-letter name") << QString::fromStdString(longWord(300)) << "2.0";
    QTest::newRow("six badges") << "Badger"
                                << "4.2";
}

void SparklePreviewPaneTest::cardStaysInsideItsColumn() {
    QFETCH(QString, name);
    QFETCH(QString, version);
    const TrackedApp app = makeApp(name.toStdString());
    AppState state(AppState::EphemeralApps{{app}});
    SparkleRelease release = sixBadgeRelease();
    release.shortVersionString = version.toStdString();
    release.version = "500";
    seed(state, app, release);
    const auto pane = shownPane(state, QSize(ContentView::previewMinimumWidth, 620));
    auto* stage = child<QScrollArea>(pane.get(), "sparkleStage");
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");
    QCOMPARE(stage->widget()->width(), stage->viewport()->width());
    QCOMPARE(card->width(), std::min(540, stage->viewport()->width() - 40));
    const QRect inside(QPoint(), card->size());
    for (const char* name : {"releaseCounter", "olderButton", "releaseMenuButton", "newerButton",
                             "copyLinkButton", "installUpdateButton"}) {
        auto* widget = child<QWidget>(card, name);
        QVERIFY2(inside.contains(QRect(widget->mapTo(card, QPoint()), widget->size())), name);
    }
    for (const char* name : {"copyLinkButton", "installUpdateButton"}) {
        auto* button = child<QPushButton>(card, name);
        QVERIFY2(button->width() >= button->sizeHint().width(), name);
    }
    // The title keeps the build and shows where the version is shortened.
    auto* menu = child<ReleaseMenuButton>(card, "releaseMenuButton");
    const ReleaseMenuButton::Title shown = menu->shownTitle();
    QCOMPARE(shown.build, std::optional<QString>(QStringLiteral("(500)")));
    if (shown.version != QLatin1Char('v') + version) {
        QVERIFY(shown.version.contains(QChar(0x2026)));
        QVERIFY(shown.version.startsWith(QStringLiteral("v1.2")));
        QVERIFY(shown.version.endsWith(QStringLiteral("-rc")));
    }
}

void SparklePreviewPaneTest::fitsTheMenuTitle_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    // The room, in widths of the full title: 1 is exactly enough.
    QTest::addColumn<double>("room");
    QTest::addColumn<QString>("versionStart");
    QTest::addColumn<QString>("versionEnd");
    QTest::addColumn<QString>("shownBuild");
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
    QTest::newRow("a long build gives way last")
        << longVersion << "(" + QString::fromStdString(longWord(40)) + ")" << 0.1 << "v1\u2026"
        << "v1\u2026"
        << "(a";
}

void SparklePreviewPaneTest::fitsTheMenuTitle() {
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
    const int width = int(full * room);
    const ReleaseMenuButton::Title title = ReleaseMenuButton::fittedTitle(
        {version, build.isEmpty() ? std::nullopt : std::optional(build)}, width);
    QVERIFY2(title.version.startsWith(versionStart), qPrintable(title.version));
    QVERIFY2(title.version.endsWith(versionEnd), qPrintable(title.version));
    QCOMPARE(title.version.contains(QChar(0x2026)), room < 1);
    if (shownBuild.isEmpty())
        QVERIFY(!title.build);
    else
        QVERIFY2(title.build && title.build->startsWith(shownBuild), qPrintable(title.build.value_or("")));
    // Drawn at that width, the button shows the same.
    button.resize(width + 12, button.sizeHint().height());
    QCOMPARE(button.shownTitle(), title);
    QVERIFY(button.minimumSizeHint().width() <= button.sizeHint().width());
}

void SparklePreviewPaneTest::cardTextsReadOnTheirFills_data() {
    QTest::addColumn<UI::Appearance>("appearance");
    QTest::newRow("dark") << UI::Appearance::dark;
    QTest::newRow("light") << UI::Appearance::light;
}

void SparklePreviewPaneTest::cardTextsReadOnTheirFills() {
    QFETCH(UI::Appearance, appearance);
    TrackedApp app = makeApp("Badger", "4.1", "410");
    app.notes = "Ships on Tuesdays";
    AppState state(AppState::EphemeralApps{{app}});
    SparkleRelease release = sixBadgeRelease();
    release.channel = "beta";
    release.title = "4.2 Spring Update";
    release.releaseNotesLink = "https://example.com/notes";
    release.version = "500";
    seed(state, app, release);
    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    state.window().setPreviewAppearance(appearance == UI::Appearance::dark ? PreviewAppearance::dark
                                                                           : PreviewAppearance::light);
    // The window in the same appearance, for the strip under the card.
    UI::Theme::setApplicationAppearance(appearance);
    const auto restore = qScopeGuard([] { UI::Theme::setApplicationAppearance(UI::Appearance::light); });
    const auto pane = shownPane(state, QSize(1000, 900));
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");
    QCOMPARE(UI::Theme::appearanceOf(card), appearance);

    // Each text, without the symbol beside it where it has one.
    std::vector<std::pair<QString, QRect>> texts;
    const auto add = [&](const QString& what, QWidget* widget, QRect area = {}) {
        QVERIFY2(widget->isVisible(), qPrintable(what));
        if (area.isNull())
            area = widget->rect();
        texts.emplace_back(what, QRect(widget->mapTo(pane.get(), area.topLeft()), area.size()));
    };
    for (const char* name : {"headlineLabel", "subtitleLabel", "itemTitleLabel"})
        add(QString::fromLatin1(name), child<QWidget>(card, name));
    const auto capsuleText = [](UI::Capsule* capsule) {
        const UI::Capsule::Style& style = capsule->style();
        const int start = style.horizontalPadding + int(std::ceil(style.symbolSize)) + style.symbolSpacing;
        return capsule->rect().adjusted(start, 0, 0, 0);
    };
    add(QStringLiteral("counter"), child<UI::Capsule>(card, "releaseCounter"));
    auto* external = child<UI::Capsule>(card, "externalHTMLCapsule");
    add(QStringLiteral("External HTML"), external, external->rect().adjusted(external->height(), 0, 0, 0));
    for (UI::Capsule* pill : card->badgesRow()->findChildren<UI::Capsule*>(QStringLiteral("badge")))
        add(pill->text(), pill, capsuleText(pill));
    auto* menu = child<ReleaseMenuButton>(card, "releaseMenuButton");
    const int buildWidth =
        QFontMetrics(UI::Fonts::system(10.5, UI::Fonts::Weight::regular, UI::Fonts::Design::monospaced))
            .horizontalAdvance(QStringLiteral("(500)"));
    add(QStringLiteral("menu version"), menu, menu->rect().adjusted(0, 0, -buildWidth - 10, 0));
    add(QStringLiteral("menu build"), menu, menu->rect().adjusted(menu->width() - buildWidth - 8, 0, 0, 0));
    add(QStringLiteral("Copy Link"), child<QPushButton>(card, "copyLinkButton"));
    add(QStringLiteral("Install Update"), child<QPushButton>(card, "installUpdateButton"));
    auto* strip = child<FeedInfoStrip>(pane.get(), "feedInfoStrip");
    for (const char* name : {"feedURLLabel", "responseTimeLabel", "feedSizeLabel", "appNotesLabel"})
        add(QString::fromLatin1(name), child<QWidget>(strip, name));

    const auto check = [&](const QString& when) {
        const QImage image = pane->grab().toImage();
        for (const auto& [what, area] : texts) {
            const double ratio = drawnContrast(image, area);
            QVERIFY2(ratio >= UI::Theme::legibleContrast,
                     qPrintable(QStringLiteral("%1%2: %3").arg(what, when).arg(ratio, 0, 'f', 2)));
        }
    };
    check({});
    // Pressed and under the pointer, the buttons' fills change; their texts must still read.
    for (const char* name : {"copyLinkButton", "installUpdateButton"}) {
        auto* button = child<QPushButton>(card, name);
        button->setAttribute(Qt::WA_UnderMouse, true);
        check(QStringLiteral(" under the pointer"));
        button->setDown(true);
        check(QStringLiteral(" pressed"));
        button->setDown(false);
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
    menu->setDown(true);
    check(QStringLiteral(" pressed"));
    menu->setDown(false);
}

// Writes the preview of a corpus feed in both appearances and two window sizes when
// CASTWARDEN_GRAB_DIR names a folder; nothing is checked.
void SparklePreviewPaneTest::grabsPreviews() {
    const QString folder = qEnvironmentVariable("CASTWARDEN_GRAB_DIR");
    if (folder.isEmpty())
        QSKIP("set CASTWARDEN_GRAB_DIR to write preview images");
    TrackedApp app = makeApp("CodexBar", "0.53.0", "53");
    app.feedURL =
        CastwardenKit::URL::fileURL(CASTWARDEN_CORPUS "/steipete-CodexBar-appcast.xml").absoluteString;
    app.notes = "Menu bar app; signed with the team key.";
    for (const UI::Appearance appearance : {UI::Appearance::light, UI::Appearance::dark}) {
        UI::Theme::setApplicationAppearance(appearance);
        for (const SparkleWindowSize size : {SparkleWindowSize::compact, SparkleWindowSize::standard}) {
            AppState state(AppState::EphemeralApps{{app}});
            state.window().setPreviewSize(size);
            state.window().setPreviewAppearance(
                appearance == UI::Appearance::dark ? PreviewAppearance::dark : PreviewAppearance::light);
            SparklePreviewPane pane(state.selection(), CommandTable::of(state));
            ContentView::connectPreview(pane, state);
            state.loadFeed(app.id, true);
            QTRY_VERIFY(state.currentRelease());
            pane.resize(size == SparkleWindowSize::compact ? 700 : 980, 760);
            pane.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
            // The engine starts after the first frame.
            QTRY_VERIFY_WITH_TIMEOUT(card->notesView()->webView(), 10000);
            QSignalSpy loaded(card->notesView()->webView()->page(), &QWebEnginePage::loadFinished);
            loaded.wait(10000);
            QTest::qWait(1200);
            const QString name =
                QStringLiteral("preview-%1-%2.png")
                    .arg(appearance == UI::Appearance::dark ? "dark" : "light", rawValue(size));
            QVERIFY(pane.grab().save(QDir(folder).filePath(name)));
        }
    }
    // The state views, in light.
    UI::Theme::setApplicationAppearance(UI::Appearance::light);
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id,
                                   FeedLoadState::failed(QStringLiteral("HTTP 500 while fetching ") +
                                                         QString::fromStdString(app.feedURL)));
    SparklePreviewPane pane(state.selection(), CommandTable::of(state));
    ContentView::connectPreview(pane, state);
    pane.resize(700, 500);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QVERIFY(pane.grab().save(QDir(folder).filePath(QStringLiteral("preview-error.png"))));
    StateSeeding::setSelectedAppID(state, std::nullopt);
    QVERIFY(pane.grab().save(QDir(folder).filePath(QStringLiteral("preview-no-selection.png"))));

    // Every toolbar control and the external capsule.
    SparkleFeed feed = CastwardenTest::healthyFeed();
    feed.items[0].releaseNotesLink = "https://acme.com/notes/2.1";
    feed.items[0].title = "2.1 Spring Update";
    feed.items[0].channel = "beta";
    feed.items[0].isCriticalUpdate = true;
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    StateSeeding::setSelectedAppID(state, app.id);
    QTemporaryDir drafts;
    watchADraft(state, drafts);
    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    pane.resize(1000, 700);
    QTest::qWait(500);
    QVERIFY(pane.grab().save(QDir(folder).filePath(QStringLiteral("preview-toolbar.png"))));
}

int main(int argc, char** argv) {
    CastwardenTest::prepareWebEngineTestEnvironment();
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    UI::Theme::install(app);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    SparklePreviewPaneTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "SparklePreviewPaneTest.moc"
