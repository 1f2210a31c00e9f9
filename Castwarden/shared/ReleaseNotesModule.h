// The release-notes module: the web-engine half of the notes view, a Qt plug-in that the window loads
// once its first frame is drawn, so that starting the window never loads the engine.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>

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

// What the module gives the window, as a Qt plug-in: its notes views. A change to this interface, or
// to the view above, is a new interface id.
class ReleaseNotesModuleInterface {
public:
    virtual ~ReleaseNotesModuleInterface() = default;
    // A new notes view in `parent`, owned by the caller.
    virtual ReleaseNotesEngineView* createView(QWidget* parent,
                                               const ReleaseNotesEngineView::Callbacks& callbacks) = 0;
};

// Finding and loading the module, which sits beside this library (lib/castwarden/ in the build and
// in an installed tree) and links it: the theme, fonts, links and notes pages it uses are this
// library's, one copy for the window and the module.
class ReleaseNotesModule {
public:
    // This program's module, loaded on the first call from `installedLocations()`.
    static const ReleaseNotesModule& shared();
    // The module from the first of `locations` that exists; nothing of it runs unless it is a whole
    // library of this machine whose metadata names this interface and this version.
    static ReleaseNotesModule load(const QStringList& locations);
    // Where the module is installed: beside this library.
    static QStringList installedLocations();
    static QString fileName();

    bool isLoaded() const { return m_module != nullptr; }
    // Why the module could not be loaded, as the notes area says it; empty once loaded.
    const QString& problem() const { return m_problem; }
    // A new notes view in `parent`; null when the module is not loaded.
    std::unique_ptr<ReleaseNotesEngineView>
    createView(QWidget* parent, const ReleaseNotesEngineView::Callbacks& callbacks) const;

private:
    // Loaded for good: its views live as long as the program.
    ReleaseNotesModuleInterface* m_module = nullptr;
    QString m_problem;
};

} // namespace Castwarden

// The module's interface id. Its plug-in metadata also names the version it was built as, which must
// be the program's: the module links this program's own library.
#define CastwardenReleaseNotesModule_iid "org.castwarden.Castwarden.ReleaseNotesModule/1"
Q_DECLARE_INTERFACE(Castwarden::ReleaseNotesModuleInterface, CastwardenReleaseNotesModule_iid)
