// The update window card: what it shows of the release, its width and lines in the column, its colours.
#include "Castwarden/preview/SparkleWindowCard.h"
#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/preview/FeedInfoStrip.h"
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/preview/ReleaseActionRow.h"
#include "Castwarden/preview/ReleaseNotesArea.h"
#include "Castwarden/preview/SoftShadow.h"
#include "Castwarden/preview/WrappingLabel.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "PreviewPaneFixture.h"
#include "support/IconPixels.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>

#include <limits>
#include <map>

using namespace Castwarden;
using namespace PreviewPaneFixture;
using CastwardenKit::FeedCategory;
using CastwardenKit::SparkleFeed;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using PreviewTestSamples::feedOf;
using PreviewTestSamples::makeApp;
using PreviewTestSamples::makeRelease;

// Registers the enum with the meta-type system, so it can be a QTest data column.
Q_DECLARE_METATYPE(UI::Appearance)

namespace {

// The contrast a text reaches in `image` over `area`: the fill is the commonest colour there, the
// text the pixel that stands out most from it.
double drawnContrast(const QImage& image, const QRect& area) {
    // Counts each colour found in the area. OR-ing in full alpha makes pixels that differ only in
    // alpha count as one colour.
    std::map<QRgb, int> counts;
    // The area is clipped to the image first, so a widget that reaches past the grab is read only
    // where it was drawn.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    // An area wholly outside the image gives 0, which fails any legibility check.
    if (counts.empty())
        return 0;
    // The colour with the highest count is taken as the fill behind the text.
    const QColor fill = QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                            return a.second < b.second;
                                        })->first);
    // Starts at 1, the ratio of a colour to itself, so an area of one colour returns 1.
    double best = 1;
    // Takes the highest ratio over all colours, so the most contrasting pixel counts as the text
    // colour.
    for (const auto& [rgb, count] : counts)
        best = std::max(best, UI::Theme::contrastRatio(QColor::fromRgb(rgb), fill));
    return best;
}

} // namespace

// Each test slot builds its own state and pane, so slots do not share widgets.
class SparkleWindowCardTest : public QObject {
    Q_OBJECT

private slots:
    void shadowDrawsAlikeKeptOrNot();
    void cardFollowsTheState();
    void cardKeepsItsWidthWithManyBadges_data();
    void cardKeepsItsWidthWithManyBadges();
    void darkCardDrawsDarkControls();
    void expandedNotesFollowTheWindow();
    void headerShowsEveryLineWhole_data();
    void headerShowsEveryLineWhole();
    void cardStaysInsideItsColumn_data();
    void cardStaysInsideItsColumn();
    void cardTextsReadOnTheirFills_data();
    void cardTextsReadOnTheirFills();
    void directionControlsShowAsMarks();
    void rightToLeftNamesKeepTheSentenceLeftToRight_data();
    void rightToLeftNamesKeepTheSentenceLeftToRight();
};

// A shadow too large to keep as an image is drawn straight away, and looks the same as a kept one.
void SparkleWindowCardTest::shadowDrawsAlikeKeptOrNot() {
    // One shadow draws into two images, first while the cache may keep its image and then while it
    // cannot.
    const SoftShadow shadow;
    const QRectF shape(40, 30, 160, 90);
    // Each draw starts from a fresh transparent 260 by 180 image.
    const auto draw = [&] {
        QImage image(260, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shadow.paint(painter, shape);
        return image;
    };
    // Clears the cache, so the first draw makes the shadow image and keeps it.
    QPixmapCache::clear();
    const QImage kept = draw();
    const int limit = QPixmapCache::cacheLimit();
    // QPixmapCache measures its limit in kilobytes. At 1 KB, the shadow cannot be kept and is
    // drawn straight away.
    QPixmapCache::setCacheLimit(1);
    const QImage drawn = draw();
    // Puts the old limit back, so later tests cache as usual.
    QPixmapCache::setCacheLimit(limit);
    int differing = 0;
    // Counts pixels whose alpha differs by more than 2, leaving room for rounding between the two
    // ways of drawing.
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x)
            differing += std::abs(qAlpha(kept.pixel(x, y)) - qAlpha(drawn.pixel(x, y))) > 2;
    // The shape ends at y 120, so (120, 130) lies 10 px below it, inside the shadow. This check
    // stops two empty images from passing as alike.
    QVERIFY(qAlpha(kept.pixel(120, 130)) > 0);
    QCOMPARE(differing, 0);
}

void SparkleWindowCardTest::cardFollowsTheState() {
    TrackedApp app = makeApp("Acme App", "2.0", "200");
    app.category = FeedCategory::famous;
    AppState state(AppState::EphemeralApps{{app}});
    SparkleFeed feed = CastwardenTest::healthyFeed();
    feed.channelLink = "https://acme.com/";
    feed.items[0].releaseNotesLink = "https://acme.com/notes/2.1";
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feed));
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(900, 800);

    auto* content = child<QStackedWidget>(&pane, "previewContent");
    auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
    QCOMPARE(content->currentWidget()->objectName(), QStringLiteral("sparkleStage"));
    // The counter reads "1 / 2": the first of two releases.
    QCOMPARE(child<UI::Capsule>(card, "releaseCounter")->text(), QStringLiteral("1 / 2"));
    using PreviewTestSamples::isolated;
    // Each inserted value goes through isolated, so its direction cannot spill into the English
    // sentence around it.
    QCOMPARE(child<UI::PlainLabel>(card, "headlineLabel")->text(),
             "A new version of " + isolated("Acme App") + " is available!");
    QCOMPARE(child<UI::PlainLabel>(card, "subtitleLabel")->text(),
             isolated("Acme App") + " " + isolated("2.1") + " (build " + isolated("210") +
                 ") is available \u2014 you have " + isolated("2.0") + " (build " + isolated("200") +
                 ") installed. Released Dec 1, 2026.");
    // Badges for the signature, the minimum system and the size, in that order.
    QCOMPARE(badgeTexts(card->badgesRow()->shownBadges()),
             (QStringList{"EdDSA Signed", "macOS 13.0+", "1.2 MB"}));
    // "Version 210" names the build, which the version 2.1 does not say.
    QCOMPARE(child<UI::PlainLabel>(card, "itemTitleLabel")->text(), "\u2022 " + isolated("Version 210"));
    QVERIFY(!shown(child<UI::Capsule>(card, "externalHTMLCapsule")));
    // The notes box is capped at 240 in the starting size and at 340 in the standard size.
    QCOMPARE(child<QWidget>(card, "releaseNotesBox")->maximumHeight(), 240);

    // The web view reloads only when its page changes.
    const ReleaseNotesController* notes = card->notesView()->controller();
    QVERIFY(notes);
    // The render key holds the notes link, so a change of link means a new page.
    const std::string firstKey = notes->lastRenderKey();
    QVERIFY(firstKey.find("https://acme.com/notes/2.1") != std::string::npos);
    state.window().setPreviewSize(SparkleWindowSize::standard);
    QCoreApplication::processEvents();
    QCOMPARE(child<QWidget>(card, "releaseNotesBox")->maximumHeight(), 340);
    // A size change leaves the key as it was, so the web view does not reload.
    QCOMPARE(notes->lastRenderKey(), firstKey);

    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    QVERIFY(shown(child<UI::Capsule>(card, "externalHTMLCapsule")));
    QVERIFY(notes->isShowingExternalPage());
    // Only the card turns dark. The strip outside it keeps the application's appearance.
    state.window().setPreviewAppearance(PreviewAppearance::dark);
    QCoreApplication::processEvents();
    QCOMPARE(UI::Theme::appearanceOf(card), UI::Appearance::dark);
    QCOMPARE(UI::Theme::appearanceOf(child<FeedInfoStrip>(&pane, "feedInfoStrip")),
             UI::Theme::applicationAppearance());

    // The older release shows no external capsule and no external page. Its render key starts with
    // the build "200", then "false" and "Dark".
    state.goOlder();
    QCOMPARE(child<UI::Capsule>(card, "releaseCounter")->text(), QStringLiteral("2 / 2"));
    QVERIFY(!shown(child<UI::Capsule>(card, "externalHTMLCapsule")));
    QVERIFY(!notes->isShowingExternalPage());
    QVERIFY(notes->lastRenderKey().rfind("200|false|Dark|", 0) == 0);
    // At index -1, the toolbar's notes-source picker has no segment selected.
    QCOMPARE(child<PreviewToolbar>(&pane, "previewToolbar")->model().notesSourceIndex, -1);
}

// Three pane widths: the window's minimum, the default width, and a wide 1000.
void SparkleWindowCardTest::cardKeepsItsWidthWithManyBadges_data() {
    QTest::addColumn<int>("paneWidth");
    QTest::newRow("the window's narrowest") << int(ContentView::previewMinimumWidth);
    QTest::newRow("1240 x 760 beside the inspector") << defaultPreviewWidth;
    QTest::newRow("wide") << 1000;
}

void SparkleWindowCardTest::cardKeepsItsWidthWithManyBadges() {
    QFETCH(int, paneWidth);
    const TrackedApp badger = makeApp("Badger");
    const TrackedApp other = makeApp("Other");
    AppState state(AppState::EphemeralApps{{badger, other}});
    // Only the first app gets the six-badge release. The second gets the healthy feed, so
    // switching changes what the card must show.
    StateSeeding::setFeedLoadState(state, badger.id, FeedLoadState::loaded(feedOf({sixBadgeRelease()})));
    StateSeeding::setFeedLoadState(state, other.id, FeedLoadState::loaded(CastwardenTest::healthyFeed()));
    StateSeeding::setSelectedAppID(state, badger.id);
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(paneWidth, 760);
    pane.show();
    QVERIFY(CastwardenTest::waitForExposed(&pane));
    auto* stage = child<QScrollArea>(&pane, "sparkleStage");
    auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
    auto* headline = child<UI::PlainLabel>(card, "headlineLabel");

    // Each call checks the card's width, centring and headline after the layout has settled.
    const auto checkCard = [&](const QString& name) {
        // Several layout passes: the card's width must not feed back into its column's.
        settleLayout();
        // The column must equal the viewport width, meaning the stage never scrolls sideways.
        const int column = stage->widget()->width();
        QCOMPARE(column, stage->viewport()->width());
        // The card is 40 narrower than the column, up to 540. A 500-wide column gives a 460-wide
        // card, and any column of 580 or more gives 540.
        QCOMPARE(card->width(), std::min(540, column - 40));
        const int left = card->x();
        // QRect::right() is x + width - 1, so the - 1 turns it into the true right margin. The two
        // margins may differ by 1 px at most.
        const int right = column - card->geometry().right() - 1;
        QVERIFY2(std::abs(left - right) <= 1, qPrintable(QStringLiteral("%1 | %2").arg(left).arg(right)));
        QVERIFY(card->isVisible());
        QCOMPARE(headline->text(),
                 "A new version of " + PreviewTestSamples::isolated(name) + " is available!");
    };
    checkCard(QStringLiteral("Badger"));

    // One line of six pills inside the card; the shortened ones alike, none longer than they.
    FlowBadgesRow* row = card->badgesRow();
    QCOMPARE(row->shownBadges().size(), 6u);
    // The whole badge row lies inside the card.
    QVERIFY(QRect(QPoint(), card->size()).contains(QRect(row->mapTo(card, QPoint()), row->size())));
    const QList<UI::Capsule*> pills = row->findChildren<UI::Capsule*>(QStringLiteral("badge"));
    QCOMPARE(pills.size(), 6);
    int lineTop = -1;
    // Tracks the narrowest and widest shortened pills and the widest whole one.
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
        // Every pill must sit at the same y as the one before, so all six share one line.
        if (lineTop >= 0)
            QCOMPARE(pill->y(), lineTop);
        lineTop = pill->y();
    }
    // These width checks run only when at least one pill was shortened. Shortened pills must be
    // within 1 px of each other, and no whole pill may be wider than they are.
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

void SparkleWindowCardTest::darkCardDrawsDarkControls() {
    // The application must start light, so a dark card can only come from the preview's own
    // appearance.
    QCOMPARE(UI::Theme::applicationAppearance(), UI::Appearance::light);
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(CastwardenTest::healthyFeed()));
    state.window().setPreviewAppearance(PreviewAppearance::dark);
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(900, 760);
    pane.show();
    QVERIFY(CastwardenTest::waitForExposed(&pane));
    auto* card = child<SparkleWindowCard>(&pane, "sparkleWindowCard");
    QCOMPARE(UI::Theme::appearanceOf(card), UI::Appearance::dark);

    // The dark palette is the reference that each button's colours are checked against.
    const QPalette dark = UI::Theme::palette(UI::Appearance::dark);
    for (const char* name : {"olderButton", "newerButton", "copyLinkButton"}) {
        auto* button = child<QPushButton>(card, name);
        QVERIFY2(button->isVisible(), name);
        // Enabled colours: Newer is disabled on the newest release, and dimmed on purpose.
        const QPalette& palette = button->palette();
        // Compares the Active group only, because the disabled Newer button uses dimmed colours on
        // purpose.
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
    // On the newest release, Older is enabled and Newer is disabled.
    QVERIFY(older->isEnabled() && !newer->isEnabled());
    QVERIFY(glyph(older, QIcon::Normal).lightnessF() > 0.7);
    // The disabled glyph must have less than half the alpha of the normal one.
    QVERIFY(glyph(newer, QIcon::Disabled).alpha() < glyph(newer, QIcon::Normal).alpha() / 2);

    // Back to the window's appearance: the controls follow.
    state.window().setPreviewAppearance(PreviewAppearance::light);
    // Lets the controls pick up the light palette before they are read.
    QCoreApplication::processEvents();
    QCOMPARE(older->palette().color(QPalette::Active, QPalette::Button),
             UI::Theme::palette(UI::Appearance::light).color(QPalette::Button));
    // On the light fill, the glyph turns dark, with lightness below 0.3.
    QVERIFY(glyph(older, QIcon::Normal).lightnessF() < 0.3);
}

void SparkleWindowCardTest::expandedNotesFollowTheWindow() {
    const TrackedApp app = makeApp("Foo");
    AppState state(AppState::EphemeralApps{{app}});
    seed(state, app, sixBadgeRelease());
    // The whole window: Expanded chosen at 2560 x 1440, then shrunk and grown again.
    ContentView window(state);
    window.resize(2560, 1440);
    window.show();
    QVERIFY(CastwardenTest::waitForExposed(&window));
    settleLayout();
    // Segment 2 of the size picker is Expanded, chosen at the largest size before the window
    // shrinks.
    child<UI::SegmentedControl>(&window, "windowSizePicker")->button(2)->click();
    QCOMPARE(state.window().previewSize(), SparkleWindowSize::expanded);
    auto* stage = child<QScrollArea>(&window, "sparkleStage");
    auto* card = child<SparkleWindowCard>(&window, "sparkleWindowCard");
    auto* notes = child<QWidget>(card, "releaseNotesBox");
    // The window shrinks and grows in turn, so the notes must follow in both directions.
    for (const QSize size : {QSize(2560, 1440), QSize(1240, 760), QSize(1600, 1200), QSize(1032, 620)}) {
        window.resize(size);
        settleLayout();
        const int visible = stage->viewport()->height();
        // The notes fill the visible height less 310, with a floor of 380. A 1000 px viewport
        // gives 690, and a 600 px one gives 380.
        QCOMPARE(notes->height(), std::max(visible - 310, 380));
        // Where the notes fit, the action row stays in view.
        const QRect row(card->actionRow()->mapTo(stage->viewport(), QPoint()), card->actionRow()->size());
        // At the 380 floor the card may be taller than the view, so the row is only checked where
        // the notes fit.
        if (visible - 310 >= 380)
            QVERIFY2(row.bottom() < visible,
                     qPrintable(QStringLiteral("%1 of %2").arg(row.bottom()).arg(visible)));
    }
}

// Long unbroken words in the name or version force the header lines to wrap or break.
void SparkleWindowCardTest::headerShowsEveryLineWhole_data() {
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

void SparkleWindowCardTest::headerShowsEveryLineWhole() {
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
    // In every row, the subtitle wraps to more than one line, so the line checks below test
    // wrapping.
    QVERIFY(subtitle->lineCount(subtitle->width()) > 1);
    QWidget* previous = nullptr;
    // The headline, subtitle and badge row must not overlap: each widget's bottom lies above the
    // next one's top.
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
        // The top-left pixel is taken as the background. Any other colour in the top row or the
        // right column means a line was cut there.
        const QColor ground = image.pixelColor(0, 0);
        const auto inked = [&](int x, int y) { return image.pixelColor(x, y) != ground; };
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(!inked(x, 0), qPrintable(what + " top"));
        for (int y = 0; y < image.height(); ++y)
            QVERIFY2(!inked(image.width() - 1, y), qPrintable(what + " right"));
        // Asked at other widths and back, it answers as a label that never was.
        for (const int width : {label->width() / 3, label->width() * 2, label->width()}) {
            WrappingLabel fresh;
            fresh.setFont(label->font());
            fresh.setText(label->text());
            QCOMPARE(label->heightForWidth(width), fresh.heightForWidth(width));
            QCOMPARE(label->lineCount(width), fresh.lineCount(width));
        }
    }
}

void SparkleWindowCardTest::cardStaysInsideItsColumn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    // "1.2.3-", 36 letters and "-rc" make the 45 characters the row's name gives.
    QTest::newRow("a 45-character version") << "Foo"
                                            << "1.2.3-" + QString::fromStdString(longWord(36)) + "-rc";
    QTest::newRow("a 300-letter name") << QString::fromStdString(longWord(300)) << "2.0";
    QTest::newRow("six badges") << "Badger"
                                << "4.2";
}

void SparkleWindowCardTest::cardStaysInsideItsColumn() {
    QFETCH(QString, name);
    QFETCH(QString, version);
    const TrackedApp app = makeApp(name.toStdString());
    AppState state(AppState::EphemeralApps{{app}});
    // Every row starts from the six-badge release, with only its version replaced and build 500.
    SparkleRelease release = sixBadgeRelease();
    release.shortVersionString = version.toStdString();
    release.version = "500";
    seed(state, app, release);
    // The pane has the window's minimum width, the tightest column the card can get.
    const auto pane = shownPane(state, QSize(ContentView::previewMinimumWidth, 620));
    auto* stage = child<QScrollArea>(pane.get(), "sparkleStage");
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");
    QCOMPARE(stage->widget()->width(), stage->viewport()->width());
    QCOMPARE(card->width(), std::min(540, stage->viewport()->width() - 40));
    const QRect inside(QPoint(), card->size());
    // Every control of the action row must lie wholly inside the card.
    for (const char* name : {"releaseCounter", "olderButton", "releaseMenuButton", "newerButton",
                             "copyLinkButton", "installUpdateButton"}) {
        auto* widget = child<QWidget>(card, name);
        QVERIFY2(inside.contains(QRect(widget->mapTo(card, QPoint()), widget->size())), name);
    }
    // The two text buttons must not be squeezed below their size hint.
    for (const char* name : {"copyLinkButton", "installUpdateButton"}) {
        auto* button = child<QPushButton>(card, name);
        QVERIFY2(button->width() >= button->sizeHint().width(), name);
    }
    // The title keeps the build and shows where the version is shortened.
    auto* menu = child<ReleaseMenuButton>(card, "releaseMenuButton");
    // The title always keeps the whole build "(500)". Only a version that does not fit is
    // shortened.
    const ReleaseMenuButton::Title shown = menu->shownTitle();
    QCOMPARE(shown.build, std::optional<QString>(QStringLiteral("(500)")));
    // When shortened, the version holds an ellipsis yet keeps its start "v1.2" and its end "-rc",
    // so the cut falls in the middle. Rows whose version fits skip this check.
    if (shown.version != QLatin1Char('v') + version) {
        QVERIFY(shown.version.contains(QChar(0x2026)));
        QVERIFY(shown.version.startsWith(QStringLiteral("v1.2")));
        QVERIFY(shown.version.endsWith(QStringLiteral("-rc")));
    }
}

void SparkleWindowCardTest::cardTextsReadOnTheirFills_data() {
    QTest::addColumn<UI::Appearance>("appearance");
    QTest::newRow("dark") << UI::Appearance::dark;
    QTest::newRow("light") << UI::Appearance::light;
}

void SparkleWindowCardTest::cardTextsReadOnTheirFills() {
    QFETCH(UI::Appearance, appearance);
    // The app's own version and build make the subtitle read as an update from 4.1.
    TrackedApp app = makeApp("Badger", "4.1", "410");
    app.notes = "Ships on Tuesdays";
    AppState state(AppState::EphemeralApps{{app}});
    SparkleRelease release = sixBadgeRelease();
    release.channel = "beta";
    release.title = "4.2 Spring Update";
    release.releaseNotesLink = "https://example.com/notes";
    release.version = "500";
    seed(state, app, release);
    // The external-link source shows the External HTML capsule, whose text is checked too.
    state.window().setNotesSourceMode(NotesSourceMode::externalLink);
    state.window().setPreviewAppearance(appearance == UI::Appearance::dark ? PreviewAppearance::dark
                                                                           : PreviewAppearance::light);
    // The window in the same appearance, for the strip under the card.
    UI::Theme::setApplicationAppearance(appearance);
    // Sets the application back to light even when a QVERIFY returns early, because a later test
    // requires a light start.
    const auto restore = qScopeGuard([] { UI::Theme::setApplicationAppearance(UI::Appearance::light); });
    const auto pane = shownPane(state, QSize(1000, 900));
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");
    QCOMPARE(UI::Theme::appearanceOf(card), appearance);

    // Each text, without the symbol beside it where it has one.
    std::vector<std::pair<QString, QRect>> texts;
    // Records each text's area in pane coordinates. With no area given, the whole widget is used.
    const auto add = [&](const QString& what, QWidget* widget, QRect area = {}) {
        QVERIFY2(widget->isVisible(), qPrintable(what));
        if (area.isNull())
            area = widget->rect();
        texts.emplace_back(what, QRect(widget->mapTo(pane.get(), area.topLeft()), area.size()));
    };
    for (const char* name : {"headlineLabel", "subtitleLabel", "itemTitleLabel"})
        add(QString::fromLatin1(name), child<QWidget>(card, name));
    // The text of a capsule starts after its padding, its symbol and the space after the symbol.
    const auto capsuleText = [](UI::Capsule* capsule) {
        const UI::Capsule::Style& style = capsule->style();
        const int start = style.horizontalPadding + int(std::ceil(style.symbolSize)) + style.symbolSpacing;
        return capsule->rect().adjusted(start, 0, 0, 0);
    };
    add(QStringLiteral("counter"), child<UI::Capsule>(card, "releaseCounter"));
    auto* external = child<UI::Capsule>(card, "externalHTMLCapsule");
    // The external capsule's text starts one capsule height in from the left, past its symbol.
    add(QStringLiteral("External HTML"), external, external->rect().adjusted(external->height(), 0, 0, 0));
    for (UI::Capsule* pill : card->badgesRow()->findChildren<UI::Capsule*>(QStringLiteral("badge")))
        add(pill->text(), pill, capsuleText(pill));
    auto* menu = child<ReleaseMenuButton>(card, "releaseMenuButton");
    // The build's width in a 10.5-point monospaced font splits the menu button. The version area
    // ends buildWidth + 10 from the right, and the build area starts buildWidth + 8 from the
    // right.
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
        // Each check grabs the pane afresh, so a changed fill shows in the measured pixels.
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
        // Setting the under-mouse flag and setDown stand in for hover and press, without moving a
        // real pointer. Both are cleared again, so the next button starts in its plain state.
        button->setAttribute(Qt::WA_UnderMouse, true);
        check(QStringLiteral(" under the pointer"));
        button->setDown(true);
        check(QStringLiteral(" pressed"));
        button->setDown(false);
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
    // The release menu button is checked pressed as well.
    menu->setDown(true);
    check(QStringLiteral(" pressed"));
    menu->setDown(false);
}

// A version of "1.0", RIGHT-TO-LEFT OVERRIDE, "0.2", POP read "1.02.0" in the card, and an enclosure
// ".../App" RLO "gpj.zip" read "Apppiz.jpg": the card shows the controls as marks, in stored order,
// and the copy and the browser still get the feed's own text.
void SparkleWindowCardTest::directionControlsShowAsMarks() {
    const QFont font;
    // The raw strings are shown in their misleading visual order first, to prove the deception the
    // card must avoid.
    QCOMPARE(visualOrder(QStringLiteral("v1.0\u202e0.2\u202c"), font), QStringLiteral("v1.02.0"));
    QCOMPARE(visualOrder(QStringLiteral("App\u202egpj.zip"), font), QStringLiteral("Apppiz.jpg"));

    TrackedApp app = makeApp("Acme");
    // The feed URL carries the same override, so the strip is tested as well as the card.
    app.feedURL = "https://example.com/\u202elmx.tsacppa";
    AppState state(AppState::EphemeralApps{{app}});
    SparkleRelease release = makeRelease("1.0\u202e0.2\u202c", "100");
    release.channel = "be\u202eta";
    CastwardenKit::SparkleEnclosure enclosure;
    enclosure.url = "https://example.com/App\u202egpj.zip";
    release.enclosure = enclosure;
    seed(state, app, release);
    const auto pane = shownPane(state, QSize(defaultPreviewWidth, 700));
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");

    auto* subtitle = child<WrappingLabel>(card, "subtitleLabel");
    QCOMPARE(visualOrder(subtitle->text(), subtitle->font()),
             QStringLiteral("Acme 1.0<U+202E>0.2<U+202C> (build 100) is available."));
    const ReleaseActionRowModel& row = card->actionRow()->model();
    QCOMPARE(visualOrder(row.versionText, font), QStringLiteral("v1.0<U+202E>0.2<U+202C>"));
    // The shown download URL has the mark, and the tooltip ends with this marked form.
    QCOMPARE(row.shownDownloadURL, std::optional<QString>("https://example.com/App<U+202E>gpj.zip"));
    QVERIFY(child<QPushButton>(card, "installUpdateButton")->toolTip().endsWith(*row.shownDownloadURL));
    QStringList badges = badgeTexts(card->badgesRow()->shownBadges());
    // The channel badge shows the mark too.
    QVERIFY2(badges.contains(QStringLiteral("be<U+202E>ta")), qPrintable(badges.join(", ")));
    auto* strip = child<FeedInfoStrip>(pane.get(), "feedInfoStrip");
    QCOMPARE(child<UI::PlainLabel>(strip, "feedURLLabel")->text(),
             QStringLiteral("https://example.com/<U+202E>lmx.tsacppa"));

    // What leaves the window is the feed's own text.
    QStringList copied;
    // Both copy signals must carry the raw text with the real control character, not the shown
    // marks.
    connect(card->actionRow(), &ReleaseActionRow::copyLinkRequested, this,
            [&](const QString& url) { copied << url; });
    connect(strip, &FeedInfoStrip::copyFeedURLRequested, this, [&](const QString& url) { copied << url; });
    child<QPushButton>(card, "copyLinkButton")->click();
    child<QPushButton>(strip, "copyFeedURLButton")->click();
    // The copy link comes first, then the feed URL, in the order of the clicks.
    QCOMPARE(copied, (QStringList{QStringLiteral("https://example.com/App\u202egpj.zip"),
                                  QStringLiteral("https://example.com/\u202elmx.tsacppa")}));
}

void SparkleWindowCardTest::rightToLeftNamesKeepTheSentenceLeftToRight_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Arabic") << QStringLiteral("\u0645\u062d\u0631\u0631 \u0627\u0644\u0646\u0635\u0648\u0635 "
                                              "\u0627\u0644\u0639\u0631\u0628\u064a");
    QTest::newRow("Hebrew") << QStringLiteral("\u05e2\u05d5\u05e8\u05da \u05d8\u05e7\u05e1\u05d8");
}

// A name in a right-to-left script stays one unit in its own direction, and the English sentence
// around it reads left to right from its start: the name, then its version, then "is available".
void SparkleWindowCardTest::rightToLeftNamesKeepTheSentenceLeftToRight() {
    QFETCH(QString, name);
    const TrackedApp app = makeApp(name.toStdString());
    AppState state(AppState::EphemeralApps{{app}});
    SparkleRelease release = makeRelease("2.5", "250");
    // Setting the raw publication date adds a "Released ..." sentence with the isolated date.
    release.pubDateRaw = "May 1, 2026";
    seed(state, app, release);
    const auto pane = shownPane(state, QSize(defaultPreviewWidth, 700));
    auto* card = child<SparkleWindowCard>(pane.get(), "sparkleWindowCard");
    auto* subtitle = child<WrappingLabel>(card, "subtitleLabel");
    auto* headline = child<WrappingLabel>(card, "headlineLabel");
    using PreviewTestSamples::isolated;
    QCOMPARE(subtitle->text(), isolated(name) + " " + isolated("2.5") + " (build " + isolated("250") +
                                   ") is available. Released " + isolated("May 1, 2026") + ".");
    // Neither text as a whole counts as right-to-left, so each keeps its left-to-right base
    // direction.
    QVERIFY(!subtitle->text().isRightToLeft());
    QVERIFY(!headline->text().isRightToLeft());
    // Reversing the whole name, its space included, gives how the name is expected to appear on
    // screen as one right-to-left unit.
    QString reversed = name;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(visualOrder(subtitle->text(), subtitle->font()),
             reversed + " 2.5 (build 250) is available. Released May 1, 2026.");
    QCOMPARE(visualOrder(headline->text(), headline->font()),
             "A new version of " + reversed + " is available!");
}

// Starts the tests through the shared fixture, as the preview pane test does.
int main(int argc, char** argv) {
    return PreviewPaneFixture::run<SparkleWindowCardTest>(argc, argv);
}

#include "SparkleWindowCardTest.moc"
