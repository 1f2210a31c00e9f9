// The preview's settings bar: window size, appearance, notes source, the live badge and the notes page.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/ui/Capsule.h"
#include "Castwarden/ui/RoundedBox.h"
#include "Castwarden/ui/SegmentedControl.h"

#include <QWidget>

class QPushButton;

namespace Castwarden {

namespace ui {
class Capsule;
class SegmentedControl;
} // namespace ui

class PreviewToolbar : public ui::RoundedBox {
    Q_OBJECT

public:
    explicit PreviewToolbar(QWidget* parent = nullptr);
    void setModel(const PreviewToolbarModel& model);
    const PreviewToolbarModel& model() const { return m_model; }

signals:
    void windowSizeChosen(SparkleWindowSize size);
    void appearanceChosen(PreviewAppearance appearance);
    void notesSourceChosen(NotesSourceMode mode);
    void openNotesPageRequested(const QUrl& url);

private:
    PreviewToolbarModel m_model;
    ui::SegmentedControl* m_windowSize;
    ui::SegmentedControl* m_appearance;
    ui::SegmentedControl* m_notesSource;
    ui::Capsule* m_liveBadge;
    QPushButton* m_openNotesPage;
};

} // namespace Castwarden
