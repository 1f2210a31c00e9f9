// The Applications scanner: installed Sparkle apps to import.
#pragma once

#include "Castwarden/sheets/ApplicationsScannerModel.h"
#include "Castwarden/ui/KeyboardOrder.h"
#include "Castwarden/ui/PlainLabel.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace Castwarden {

class LibrarySession;
class ScannerAppListModel;

namespace UI {
class PlainLabel;
}

class ApplicationsScannerSheet : public Castwarden::UI::KeyboardOrdered<QDialog> {
    Q_OBJECT

public:
    explicit ApplicationsScannerSheet(const LibrarySession& library, QWidget* parent = nullptr);
    // The same over other platform services (tests give their own scan, chooser and clipboard).
    ApplicationsScannerSheet(const LibrarySession& library, ApplicationsScannerModel::Services services,
                             QWidget* parent);
    ~ApplicationsScannerSheet() override;

    ApplicationsScannerModel& model() { return *m_model; }

    // A company chip: `label` on a capsule, accent-filled when active; a click runs `action`.
    static QAbstractButton* companyChip(const QString& label, bool active, std::function<void()> action,
                                        QWidget* parent);

signals:
    // The model's requests, for the window to carry out.
    void importRequested(const std::vector<CastwardenKit::TrackedApp>& apps);
    void bannerRequested(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void buildFilterBar();
    void buildContent();
    void buildFooter();
    void bindModel();
    void refreshChips();
    void refreshContent();
    void refreshFooter();
    void refreshProblems();
    // The folder chooser: several folders at once.
    std::optional<ApplicationsScannerModel::Folders> chooseFolders(const QString& message);

    ApplicationsScannerModel* m_model;
    ScannerAppListModel* m_listModel = nullptr;
    bool m_scanStarted = false;

    QLineEdit* m_filterField = nullptr;
    QToolButton* m_clearFilterButton = nullptr;
    QCheckBox* m_dynamicToggle = nullptr;
    QScrollArea* m_chipStrip = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    UI::PlainLabel* m_problems = nullptr;
    QStackedWidget* m_content = nullptr;
    QListView* m_list = nullptr;
    UI::PlainLabel* m_emptyText = nullptr;
    QPushButton* m_emptyClearButton = nullptr;
    QPushButton* m_selectAllButton = nullptr;
    QPushButton* m_clearSelectionButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    QComboBox* m_categoryPicker = nullptr;
    QPushButton* m_importButton = nullptr;
};

} // namespace Castwarden
