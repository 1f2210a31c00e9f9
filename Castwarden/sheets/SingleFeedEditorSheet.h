// The form that adds a feed or edits one tracked app, and the section picker the sheets share.
#pragma once

#include "Castwarden/ui/ComboBox.h"
#include "Castwarden/ui/KeyboardOrder.h"
#include "CastwardenKit/TrackedApp.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace Castwarden {

// One row per section, in declaration order, labelled with the section's raw value; named by the
// label beside it.
class FeedCategoryPicker : public UI::ComboBox {
    Q_OBJECT

public:
    explicit FeedCategoryPicker(QWidget* parent = nullptr);
    CastwardenKit::FeedCategory category() const;
    void setCategory(CastwardenKit::FeedCategory category);

signals:
    void categoryChanged(CastwardenKit::FeedCategory category);
};

// A picker with its title to the left, `width` points wide in all.
QWidget* titledCategoryPicker(const QString& title, FeedCategoryPicker* picker, int width, QWidget* parent);

// The editor's rules, without a window.
namespace FeedEditor {

// "Add Sparkle Feed" or "Edit Sparkle Feed".
QString title(bool editing);
// "Add Feed" or "Save Changes".
QString primaryButtonTitle(bool editing);
// An http or https URL with a host, once trimmed.
bool isValidFeedURL(const QString& feedURL);

struct Fields {
    QString name;
    QString feedURL;
    CastwardenKit::FeedCategory category = CastwardenKit::FeedCategory::myApps;
    QString company;
    QString notes;
};
// The editing state a presentation starts from: empty in add mode, the app's values in edit mode.
Fields prefill(const std::optional<CastwardenKit::TrackedApp>& existingApp);
// The record the primary button saves: trimmed texts, a name inferred from the URL when blank, and
// in edit mode the existing app's id and local fields.
CastwardenKit::TrackedApp record(const Fields& fields,
                                 const std::optional<CastwardenKit::TrackedApp>& existingApp);

} // namespace FeedEditor

class SingleFeedEditorSheet : public Castwarden::UI::KeyboardOrdered<QDialog> {
    Q_OBJECT

public:
    explicit SingleFeedEditorSheet(std::optional<CastwardenKit::TrackedApp> existingApp,
                                   QWidget* parent = nullptr);

    FeedEditor::Fields fields() const;
    bool isValid() const;
    // Asks for the record to be saved and closes.
    void save();

signals:
    // Add the app, or replace the one of the same id.
    void saveRequested(const CastwardenKit::TrackedApp& app);

private:
    void refreshValidity();

    std::optional<CastwardenKit::TrackedApp> m_existingApp;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_feedURL = nullptr;
    FeedCategoryPicker* m_category = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_notes = nullptr;
    QPushButton* m_primaryButton = nullptr;
};

} // namespace Castwarden
