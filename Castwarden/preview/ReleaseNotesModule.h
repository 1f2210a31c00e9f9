// The release-notes module: the web-engine half of the notes view, a library of its own that the
// window loads once its first frame is drawn, so that starting the window never loads the engine.
#pragma once

#include "Castwarden/preview/ReleaseNotesPage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWebEngineView;
class QWidget;

namespace Castwarden {

class ReleaseNotesController;

// A notes view of the module, as the window's side sees it.
class ReleaseNotesEngineView {
public:
    struct Callbacks {
        // A clicked link was not opened because of its scheme; the text names it.
        std::function<void(const QString&)> linkRefused;
        std::function<void()> engineStarted;
    };

    virtual ~ReleaseNotesEngineView() = default;
    // The view's widget, a child of the parent it was made with.
    virtual QWidget* widget() const = 0;
    virtual void setInputs(const ReleaseNotesInputs& inputs) = 0;
    // The pages a next step may show, to be made ready out of sight.
    virtual void setAdjacentInputs(std::vector<ReleaseNotesInputs> adjacent) = 0;
    // Null until the engine has started.
    virtual QWebEngineView* webView() const = 0;
    virtual const ReleaseNotesController* controller() const = 0;
};

// The one function the window takes from the module.
using CreateReleaseNotesEngineView =
    ReleaseNotesEngineView* (*)(QWidget* parent, const ReleaseNotesEngineView::Callbacks& callbacks);

// Finding and loading the module. The module takes the window's own code (theme, fonts, links) from
// the program that loads it, which therefore exports what the module uses.
class ReleaseNotesModule {
public:
    // The entry points the module exports: its version, which must be the program's, and its factory.
    static constexpr char versionSymbol[] = "castwardenReleaseNotesModuleVersion";
    static constexpr char factorySymbol[] = "castwardenCreateReleaseNotesView";

    // This program's module, loaded on the first call: the one linked into the program when it is,
    // else the first of `installedLocations()` that loads.
    static const ReleaseNotesModule& shared();
    // The module from the first of `locations` that exists, or from this program when it is linked in.
    static ReleaseNotesModule load(const QStringList& locations);
    // Where the module is installed beside the program: the same place relative to bin/ in the build
    // tree and in an installed tree.
    static QStringList installedLocations();
    static QString fileName();

    bool isLoaded() const { return m_create != nullptr; }
    // Why the module could not be loaded, as the notes area says it; empty once loaded.
    const QString& problem() const { return m_problem; }
    // A new notes view in `parent`; null when the module is not loaded.
    std::unique_ptr<ReleaseNotesEngineView>
    createView(QWidget* parent, const ReleaseNotesEngineView::Callbacks& callbacks) const;

private:
    CreateReleaseNotesEngineView m_create = nullptr;
    QString m_problem;
};

} // namespace Castwarden
