// The inspector's block view updating in place: after new blocks arrive, every row is laid out as a
// view made for those blocks would lay it out, before the event loop runs again.
#include "Castwarden/inspector/InspectorBlockView.h"

#include "Castwarden/AppState.h"
#include "Castwarden/inspector/WrappingText.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/ui/Theme.h"
#include "CastwardenKit/AppcastParser.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace Castwarden;
using CastwardenKit::SparkleFeed;
using CastwardenKit::TrackedApp;

namespace {

// A narrow pane, so the long values of a release wrap over several lines.
constexpr int paneWidth = 335;
constexpr int paneHeight = 700;

// One release of a feed, with values short or long enough to wrap over several lines of the pane.
struct Release {
    // Long values put a 150-character word into the title, version, delta names and enclosure URL,
    // and lengthen the signature and key.
    bool longValues = false;
    bool signedDownload = true;
    // How many delta enclosures the item lists; zero leaves the deltas element out.
    int deltas = 0;
};

// For a short unsigned release with no deltas, the item holds just the title "1.0", version "2"
// and an enclosure ending in A.zip with no signature attribute.
std::string feedXML(const Release& release) {
    const std::string word = release.longValues ? std::string(150, 'x') : "x";
    std::string item = "<item><title>" + (release.longValues ? "A title that goes on " + word : "1.0") +
                       "</title><sparkle:version>" + (release.longValues ? "2.0.0-nightly-" + word : "2") +
                       "</sparkle:version>";
    if (release.deltas > 0) {
        item += "<sparkle:deltas>";
        // Each delta gets its own URL and a deltaFrom of its index, a dot and the word, such as
        // "0.x" for the first one of a short release.
        for (int delta = 0; delta < release.deltas; ++delta)
            item += "<enclosure url=\"https://example.com/delta-" + std::to_string(delta) +
                    ".delta\" sparkle:deltaFrom=\"" + std::to_string(delta) + "." + word +
                    "\" length=\"1234\" type=\"application/octet-stream\"/>";
        item += "</sparkle:deltas>";
    }
    item += "<enclosure url=\"https://example.com/" + (release.longValues ? "downloads/" + word : "A") +
            ".zip\" length=\"1000\" type=\"application/zip\"";
    if (release.signedDownload)
        item += " sparkle:edSignature=\"" +
                (release.longValues ? std::string(172, 'A') + "==" : std::string(86, 'A') + "==") + "\"";
    item += "/></item>";
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle="
           "\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Feed</title>" +
           item + "</channel></rss>\n";
}

struct Shown {
    SparkleFeed feed;
    TrackedApp app;
};

Shown shown(const Release& release) {
    Shown value{
        CastwardenKit::AppcastParser::parse(feedXML(release), "https://example.com/appcast.xml", 200, 12),
        {}};
    value.app.name = "App";
    // The app gets a public key only for signed releases, and a 120-character one for long values,
    // so key rows follow the release.
    if (release.signedDownload)
        value.app.publicEDKey = release.longValues ? std::string(120, 'K') : "KEY=";
    return value;
}

Inspector::Blocks blocks(const Shown& value) {
    // Details of the feed's first and only item, with the last argument default-constructed.
    return Inspector::detailsBlocks(value.feed, value.feed.items.front(), value.app, {});
}

// Every row of the tab where it sits in the tab, in reading order.
using Placed = std::tuple<int, int, QString, QString, int, int>;
QList<Placed> placedRows(Inspector::InspectorBlockView& view) {
    static const QStringList rowNames{"inspectorSection", "keyValue",  "copyableValue",  "value",
                                      "deltaUpdates",     "deltaLine", "publicKeyEntry", "eddsaVerification"};
    QWidget* content = view.widget();
    QList<Placed> rows;
    for (QWidget* widget : content->findChildren<QWidget*>()) {
        // Only rows visible within the content count, so rows that exist but are hidden never
        // enter the comparison.
        if (!rowNames.contains(widget->objectName()) || !widget->isVisibleTo(content))
            continue;
        // Positions are mapped into content coordinates, so rows nested inside other widgets
        // compare by where they sit in the tab.
        const QRect rect(widget->mapTo(content, QPoint(0, 0)), widget->size());
        rows << Placed{rect.y(),     rect.x(),     widget->objectName(), widget->accessibleName(),
                       rect.width(), rect.height()};
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Lists each row's name, accessible name, position and size, one per line, for the failure
// message.
QString describe(const QList<Placed>& rows) {
    QStringList lines;
    for (const auto& [y, x, name, title, width, height] : rows)
        lines << QStringLiteral("%1 %2 at %3,%4 %5x%6").arg(name, title).arg(x).arg(y).arg(width).arg(height);
    return lines.join('\n');
}

void settle() {
    // Five passes let posted layout and resize events, and the ones they post in turn, run before
    // rows are read.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

} // namespace

Q_DECLARE_METATYPE(Release)

class InspectorBlockViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UI::Theme::install(*qApp); }

    void inPlaceUpdateLaysOutAsAFreshView_data() {
        QTest::addColumn<Release>("before");
        QTest::addColumn<Release>("after");
        // The rows switch between releases whose rows differ in number, text length or signature
        // rows.
        QTest::newRow("short to long") << Release{false, true, 0} << Release{true, true, 2};
        QTest::newRow("long to short") << Release{true, true, 2} << Release{false, true, 0};
        QTest::newRow("signed to unsigned") << Release{true, true, 2} << Release{true, false, 2};
        QTest::newRow("unsigned to signed") << Release{false, false, 0} << Release{true, true, 2};
        // Both releases produce the same rows and only their texts grow, so the update has to
        // change heights, not just add or remove rows.
        QTest::newRow("same rows, longer texts") << Release{false, true, 2} << Release{true, true, 2};
    }
    void inPlaceUpdateLaysOutAsAFreshView() {
        QFETCH(Release, before);
        QFETCH(Release, after);
        AppState state(AppState::EphemeralApps{{}});
        CommandTable& commands = state.commands();
        const Shown first = shown(before);
        const Shown second = shown(after);

        // Both views take the same arguments and size, so their layouts can differ only in how
        // they got the second blocks.
        Inspector::InspectorBlockView updated(QStringLiteral("detailsTab"), 14, commands);
        updated.resize(paneWidth, paneHeight);
        updated.show();
        updated.setBlocks(blocks(first), QStringLiteral("first"));
        settle();
        // The second blocks replace the first ones right after those have settled.
        updated.setBlocks(blocks(second), QStringLiteral("second"));
        // No turn of the event loop from here on: what is on screen now is what the window paints.
        const QList<Placed> inPlace = placedRows(updated);

        Inspector::InspectorBlockView fresh(QStringLiteral("detailsTab"), 14, commands);
        fresh.resize(paneWidth, paneHeight);
        fresh.show();
        fresh.setBlocks(blocks(second), QStringLiteral("second"));
        settle();
        const QList<Placed> expected = placedRows(fresh);
        // An empty list here would let the equality below pass with nothing compared.
        QVERIFY(!expected.isEmpty());
        QVERIFY2(inPlace == expected,
                 qPrintable("in place:\n" + describe(inPlace) + "\n\nfresh:\n" + describe(expected)));

        // And every text is as tall as its lines at its width.
        for (auto* text : updated.widget()->findChildren<Inspector::WrappingText*>())
            if (text->isVisibleTo(updated.widget()))
                QCOMPARE(text->height(), text->heightForWidth(text->width()));
        // The next turns change nothing.
        settle();
        // Rows read after these turns must equal the ones read before them, so nothing was left
        // for later events to fix.
        QCOMPARE(placedRows(updated), inPlace);
    }
};

QTEST_MAIN(InspectorBlockViewTest)
#include "InspectorBlockViewTest.moc"
