// What the tests of the preview's views share: a release with every badge, panes shown and laid out,
// their widgets found by name, and the program each test runs in.
#pragma once

#include "Castwarden/AppState.h"
#include "Castwarden/ContentView.h"
#include "Castwarden/preview/FlowBadgesRow.h"
#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/state/CommandTable.h"
#include "Castwarden/StateSeeding.h"
#include "Castwarden/ui/Theme.h"
#include "PreviewTestSamples.h"
#include "support/AuditSamples.h"
#include "support/Waits.h"
#include "support/WebEngineTestEnvironment.h"

#include <QApplication>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <limits>

#include <unicode/locid.h>

#include <memory>
#include <string>
#include <vector>

namespace PreviewPaneFixture {

inline QStringList badgeTexts(const std::vector<Castwarden::Badge>& badges) {
    QStringList texts;
    for (const Castwarden::Badge& badge : badges)
        texts << badge.text;
    return texts;
}

// What the eye reads of `text` laid out on one line as the labels lay it out (its direction taken
// from the text): the characters it draws, from left to right.
inline QString visualOrder(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    std::vector<std::pair<qreal, QChar>> placed;
    for (int index = 0; index < text.size(); ++index) {
        // The direction controls and the other format characters draw nothing.
        if (text[index].category() == QChar::Other_Format)
            continue;
        qreal x = std::numeric_limits<qreal>::max();
        for (const QGlyphRun& run : line.glyphRuns(index, 1))
            for (const QPointF& position : run.positions())
                x = std::min(x, position.x());
        if (x != std::numeric_limits<qreal>::max())
            placed.emplace_back(x, text[index]);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QString read;
    for (const auto& [x, character] : placed)
        read += character;
    return read;
}

// A widget of the pane as it stands once the updates of this turn have run.
template <typename T> T* child(QWidget* root, const char* name) {
    QCoreApplication::processEvents();
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

inline bool shown(QWidget* widget) {
    return !widget->isHidden();
}

// A release with all six badges, its channel a long one.
inline CastwardenKit::SparkleRelease sixBadgeRelease() {
    CastwardenKit::SparkleRelease release = PreviewTestSamples::makeRelease("4.2", "420");
    CastwardenKit::SparkleEnclosure enclosure;
    enclosure.url = "https://example.com/Badger-4.2.zip";
    enclosure.edSignature = CastwardenTest::validEdSignature();
    enclosure.length = 48234567;
    release.enclosure = enclosure;
    release.minimumSystemVersion = "10.15.7";
    release.channel = "release-candidate-beta";
    release.isCriticalUpdate = true;
    for (const char* from : {"410", "400"}) {
        CastwardenKit::SparkleDelta delta;
        delta.fromVersion = from;
        release.deltas.push_back(delta);
    }
    release.descriptionHTML = "<p>Faster.</p>";
    return release;
}

// The preview's width in the window at its default size, 1240 wide, beside the inspector.
constexpr int defaultPreviewWidth =
    1240 - Castwarden::ContentView::sidebarIdealWidth - 1 - Castwarden::ContentView::inspectorIdealWidth - 1;

inline void settleLayout() {
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::processEvents();
}

// A pane shown at `size` with the state's current release, laid out.
inline std::unique_ptr<Castwarden::SparklePreviewPane> shownPane(Castwarden::AppState& state, QSize size) {
    auto pane = std::make_unique<Castwarden::SparklePreviewPane>(state.selection(), state.commands());
    Castwarden::ContentView::connectPreview(*pane, state);
    pane->resize(size);
    pane->show();
    if (!CastwardenTest::waitForExposed(pane.get()))
        qFatal("the pane was not shown");
    settleLayout();
    return pane;
}

// The state with one app whose feed holds `release`, selected.
inline void seed(Castwarden::AppState& state, const CastwardenKit::TrackedApp& app,
                 const CastwardenKit::SparkleRelease& release) {
    Castwarden::StateSeeding::setFeedLoadState(
        state, app.id, Castwarden::FeedLoadState::loaded(PreviewTestSamples::feedOf({release})));
    Castwarden::StateSeeding::setSelectedAppID(state, app.id);
}

// A word of `length` letters, no break in it.
inline std::string longWord(int length) {
    std::string word;
    for (int index = 0; index < length; ++index)
        word += char('a' + index % 26);
    return word;
}

// Runs `Test` as the program does: the web engine able to start, UTC, the theme installed, US English.
template <typename Test> int run(int argc, char** argv) {
    CastwardenTest::prepareWebEngineTestEnvironment();
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    Castwarden::UI::Theme::install(app);
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace PreviewPaneFixture
