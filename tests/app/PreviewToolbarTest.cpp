// The preview's toolbar: every control and label whole, from the narrowest window to a wide one.
#include "Castwarden/preview/PreviewToolbar.h"
#include "Castwarden/ui/Capsule.h"
#include "PreviewPaneFixture.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QTemporaryDir>

using namespace Castwarden;
using namespace PreviewPaneFixture;
using CastwardenKit::SparkleRelease;
using CastwardenKit::TrackedApp;
using PreviewTestSamples::feedOf;
using PreviewTestSamples::makeApp;
using PreviewTestSamples::watchADraft;

// The test class run through PreviewPaneFixture::run. QTest runs its data slot together with the
// test slot, once per row.
class PreviewToolbarTest : public QObject {
    Q_OBJECT

private slots:
    void toolbarShowsEveryLabelWhole_data();
    void toolbarShowsEveryLabelWhole();
};

// One row per pane width: the preview's minimum width, the fixture's width for a 1240-wide window
// beside the sidebar and inspector, and a wide 1200.
void PreviewToolbarTest::toolbarShowsEveryLabelWhole_data() {
    QTest::addColumn<int>("paneWidth");
    QTest::newRow("the window's narrowest") << int(ContentView::previewMinimumWidth);
    QTest::newRow("1240 x 760 beside the inspector") << defaultPreviewWidth;
    QTest::newRow("wide") << 1200;
}

// The release carries all six badges and a notes link, and a draft file is watched. With these,
// all five controls below have content, so each is checked at its real size at every width.
void PreviewToolbarTest::toolbarShowsEveryLabelWhole() {
    QFETCH(int, paneWidth);
    const TrackedApp app = makeApp("Foo");
    SparkleRelease release = sixBadgeRelease();
    release.releaseNotesLink = "https://example.com/notes/4.2";
    AppState state(AppState::EphemeralApps{{app}});
    StateSeeding::setFeedLoadState(state, app.id, FeedLoadState::loaded(feedOf({release})));
    QTemporaryDir drafts;
    watchADraft(state, drafts);
    SparklePreviewPane pane(state.selection(), state.commands());
    ContentView::connectPreview(pane, state);
    pane.resize(paneWidth, 760);
    pane.show();
    QVERIFY(CastwardenTest::waitForExposed(&pane));
    settleLayout();

    // The order of this list matters. Indices 0 to 2 are the three segmented pickers, and index 3
    // is the live badge, which is cast to a capsule below.
    auto* toolbar = child<PreviewToolbar>(&pane, "previewToolbar");
    QList<QWidget*> controls;
    for (const char* name :
         {"windowSizePicker", "appearancePicker", "notesSourcePicker", "liveBadge", "openNotesPageButton"})
        controls << child<QWidget>(toolbar, name);
    // Each control must be visible, lie wholly inside the toolbar, and be at least as wide as its
    // size hint. Each pair is compared once for overlap, so five controls give ten checks.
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
    // The cast relies on index 3 being "liveBadge". A capsule that is not elided shows its whole
    // text.
    QVERIFY(!static_cast<UI::Capsule*>(controls[3])->isElided());
    // The content starts below the bar, however many lines it took.
    QVERIFY(child<QWidget>(&pane, "previewContent")->y() > toolbar->geometry().bottom());
}

// Runs the test with the fixture's web engine, time zone, theme and locale set up.
int main(int argc, char** argv) {
    return PreviewPaneFixture::run<PreviewToolbarTest>(argc, argv);
}

#include "PreviewToolbarTest.moc"
