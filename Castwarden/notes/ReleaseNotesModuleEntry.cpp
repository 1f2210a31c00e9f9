// The release-notes module's plug-in object, the factory of its notes views.
#include "Castwarden/notes/ReleaseNotesWebView.h"
#include "Castwarden/shared/ReleaseNotesModule.h"

#include <QPointer>

namespace Castwarden {

namespace {

// Wraps a notes widget made under the caller's parent, so the widget can be deleted with that
// parent before this object is; each member checks for that first.
class ModuleNotesView final : public ReleaseNotesEngineView {
public:
    // Callbacks are connected only when set, with the widget as context, so they stop once it is
    // deleted.
    ModuleNotesView(QWidget* parent, const Callbacks& callbacks) : m_view(new ReleaseNotesWebView(parent)) {
        if (callbacks.linkRefused)
            QObject::connect(m_view, &ReleaseNotesWebView::linkRefused, m_view, callbacks.linkRefused);
        if (callbacks.engineStarted)
            QObject::connect(m_view, &ReleaseNotesWebView::engineStarted, m_view, callbacks.engineStarted);
    }
    // The widget may already have gone with its parent.
    ~ModuleNotesView() override { delete m_view.data(); }

    QWidget* widget() const override { return m_view; }
    // Once the widget is gone, new inputs are dropped.
    void setInputs(const ReleaseNotesInputs& inputs) override {
        if (m_view)
            m_view->setInputs(inputs);
    }
    void setAdjacentInputs(std::vector<ReleaseNotesInputs> adjacent) override {
        if (m_view)
            m_view->setAdjacentInputs(std::move(adjacent));
    }
    // Null once the widget is gone, as is controller() below.
    QWebEngineView* webView() const override { return m_view ? m_view->webView() : nullptr; }
    const ReleaseNotesController* controller() const override {
        return m_view ? m_view->controller() : nullptr;
    }

private:
    // Turns null when the parent deletes the widget, which makes the destructor's delete do
    // nothing.
    QPointer<ReleaseNotesWebView> m_view;
};

} // namespace

// The module's one object, which Qt's plug-in loader makes.
class ReleaseNotesModulePlugin final : public QObject, public ReleaseNotesModuleInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.castwarden.Castwarden.ReleaseNotesModule/1" FILE "ReleaseNotesModule.json")
    Q_INTERFACES(Castwarden::ReleaseNotesModuleInterface)

public:
    // Each call makes a new widget under parent; deleting the returned object deletes that widget
    // too, unless the parent already has.
    ReleaseNotesEngineView* createView(QWidget* parent,
                                       const ReleaseNotesEngineView::Callbacks& callbacks) override {
        return new ModuleNotesView(parent, callbacks);
    }
};

} // namespace Castwarden

#include "ReleaseNotesModuleEntry.moc"
