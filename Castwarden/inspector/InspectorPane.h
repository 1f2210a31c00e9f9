// The developer inspector beside the preview: Details, Health and XML.
#pragma once

#include "Castwarden/inspector/InspectorModel.h"
#include "Castwarden/shared/ViewModes.h"
#include "Castwarden/ui/SegmentedControl.h"
#include "CastwardenKit/FeedModel.h"
#include "CastwardenKit/FeedValidator.h"

#include <QWidget>

#include <optional>
#include <string>

class QStackedWidget;

namespace Castwarden {

class CommandTable;
class WindowSelection;

namespace UI {
class DeferredUpdate;
class SegmentedControl;
} // namespace UI
namespace Inspector {
class InspectorBlockView;
class XMLTextView;
} // namespace Inspector

// Reads the selected feed and release from the window's selection and shows one tab about them. The
// pane keeps only its view state (the XML scope) and what it last drew, to skip redraws that would
// change nothing; what the user asks for goes out as signals and commands.
class InspectorPane : public QWidget {
    Q_OBJECT

public:
    InspectorPane(const WindowSelection& selection, CommandTable& commands, QWidget* parent = nullptr);
    ~InspectorPane() override;

    // The segment text of a tab, from the audit taken at the last state change.
    QString tabLabel(InspectorTab tab) const;

signals:
    void inspectorTabChosen(InspectorTab tab);
    // A public key typed or pasted into the Details tab, exactly as it stands in the field.
    void eddsaKeyEdited(const QString& key);
    // A confirmation for the window's banner, such as after a copy.
    void bannerRequested(const QString& text);

private:
    void buildShell();
    void applyAppearance();
    void bindState();
    // Reads the selection once (the audit included) and redraws what changed.
    void refresh();
    // Shows the chosen tab from what refresh() last read.
    void showCurrentTab();
    void updatePicker();
    Inspector::SignatureInputs signatureInputs() const;

    void detailsTab(const CastwardenKit::SparkleFeed& feed, const CastwardenKit::SparkleRelease& release,
                    const std::optional<CastwardenKit::TrackedApp>& app);
    void auditTab(const std::optional<CastwardenKit::FeedHealthSummary>& health);
    void xmlTab(const CastwardenKit::SparkleFeed& feed, const CastwardenKit::SparkleRelease& release);

    void copyValue(const QString& title, const QString& value);
    void copyXML();

    const WindowSelection& m_selection;
    CommandTable& m_commands;
    UI::DeferredUpdate* m_updates = nullptr;
    bool m_showFullFeedXML = false;

    // What refresh() read; tabs drawn on a tab switch use it rather than auditing again.
    std::optional<CastwardenKit::FeedHealthSummary> m_health;
    bool m_hasContent = false;

    UI::SegmentedControl* m_picker = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_placeholder = nullptr;
    Inspector::InspectorBlockView* m_details = nullptr;
    Inspector::InspectorBlockView* m_audit = nullptr;

    QWidget* m_xmlPage = nullptr;
    UI::SegmentedControl* m_xmlScope = nullptr;
    Inspector::XMLTextView* m_xmlText = nullptr;
    // The document the XML view holds, so the text is set again only when it changes.
    struct XMLSource {
        std::shared_ptr<const CastwardenKit::SparkleFeed> feed;
        std::string releaseID;
        int releaseIndex = -1;
        bool fullFeed = false;
        bool operator==(const XMLSource&) const = default;
    };
    std::optional<XMLSource> m_xmlSource;
};

} // namespace Castwarden
