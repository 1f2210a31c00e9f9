// Where the window shows release notes: a plain area until the notes module is loaded, after the
// window's first frame, then the module's view over the web engine in it.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QWebEngineView;

namespace Castwarden {

class ReleaseNotesController;
class ReleaseNotesEngineView;
class ReleaseNotesModule;

namespace UI {
class PlainLabel;
}

class ReleaseNotesArea : public QWidget {
    Q_OBJECT

public:
    using Inputs = ReleaseNotesInputs;

    // Over this program's notes module.
    explicit ReleaseNotesArea(QWidget* parent = nullptr);
    // Over `module`, which outlives the area.
    explicit ReleaseNotesArea(const ReleaseNotesModule& module, QWidget* parent = nullptr);
    ~ReleaseNotesArea() override;

    // Kept until the module's view is there, then handed to it.
    void setInputs(const Inputs& inputs);
    // The pages a next step may show; the latest list is kept until the module's view is there.
    void setAdjacentInputs(std::vector<Inputs> adjacent);

    // Null until the module's view has started the engine; engineStarted() says when.
    QWebEngineView* webView() const;
    // The module view's decisions. Asking loads the module now, if it is not loaded yet; null only
    // when it cannot be loaded.
    const ReleaseNotesController* controller();
    // The module's view in this area; null until the module is loaded.
    QWidget* engineView() const;
    // What the area says in place of the notes when the module could not be loaded; empty otherwise.
    QString unavailableMessage() const;

signals:
    // A clicked link was not opened because of its scheme; the text names it, for a banner.
    void linkRefused(const QString& message);
    void engineStarted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    // The module is loaded once the area has notes to show and its window has drawn a frame.
    void requestModule();
    void attachModule();
    bool windowShown() const;

    // Null for this program's module, found only when first needed.
    const ReleaseNotesModule* m_module;
    std::unique_ptr<ReleaseNotesEngineView> m_view;
    std::optional<Inputs> m_inputs;
    std::vector<Inputs> m_adjacent;
    UI::PlainLabel* m_unavailable = nullptr;
    bool m_hasPainted = false;
    bool m_moduleQueued = false;
    bool m_moduleAsked = false;
};

} // namespace Castwarden
