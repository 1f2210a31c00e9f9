// The preview's settings bar: window size, appearance, notes source, the live badge and the notes page.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SegmentedControl.h"

#include <QWidget>

class QPushButton;

namespace Castwarden {

namespace UI {
class Capsule;
class SegmentedControl;
} // namespace UI

// A rounded box holding three segmented controls, a capsule and a push button, with four signals
// for the three choices and the notes-page request; its state is the model copy it holds.
class PreviewToolbar : public UI::RoundedBox {
    Q_OBJECT

public:
    explicit PreviewToolbar(QWidget* parent = nullptr);
    void setModel(const PreviewToolbarModel& model);
    // Returns a reference to the held copy, which stays valid while the toolbar lives.
    const PreviewToolbarModel& model() const { return m_model; }

signals:
    void windowSizeChosen(SparkleWindowSize size);
    void appearanceChosen(PreviewAppearance appearance);
    void notesSourceChosen(NotesSourceMode mode);
    void openNotesPageRequested(const QUrl& url);

private:
    PreviewToolbarModel m_model;
    UI::SegmentedControl* m_windowSize;
    UI::SegmentedControl* m_appearance;
    UI::SegmentedControl* m_notesSource;
    UI::Capsule* m_liveBadge;
    QPushButton* m_openNotesPage;
};

} // namespace Castwarden
