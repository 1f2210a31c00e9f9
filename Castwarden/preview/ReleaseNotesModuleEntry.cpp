// The release-notes module's entry points: its version and the factory of its notes views.
#include "Castwarden/preview/ReleaseNotesModule.h"
#include "Castwarden/preview/ReleaseNotesWebView.h"

#include <QPointer>

#include <string_view>
#include <type_traits>

namespace Castwarden {

namespace {

// Wraps a ReleaseNotesWebView behind the window's interface. The widget belongs to its Qt parent
// and can be destroyed first, so it is held through a QPointer. Every method checks that pointer
// and does nothing, or returns null, once the widget is gone.
class ModuleNotesView final : public ReleaseNotesEngineView {
public:
    // Each callback is connected with the widget as context object, so it stops firing when the
    // widget is destroyed. Empty std::function members are skipped instead of being connected.
    ModuleNotesView(QWidget* parent, const Callbacks& callbacks) : m_view(new ReleaseNotesWebView(parent)) {
        if (callbacks.linkRefused)
            QObject::connect(m_view, &ReleaseNotesWebView::linkRefused, m_view, callbacks.linkRefused);
        if (callbacks.engineStarted)
            QObject::connect(m_view, &ReleaseNotesWebView::engineStarted, m_view, callbacks.engineStarted);
    }
    // The widget may already have gone with its parent.
    ~ModuleNotesView() override { delete m_view.data(); }

    QWidget* widget() const override { return m_view; }
    void setInputs(const ReleaseNotesInputs& inputs) override {
        if (m_view)
            m_view->setInputs(inputs);
    }
    void setAdjacentInputs(std::vector<ReleaseNotesInputs> adjacent) override {
        if (m_view)
            m_view->setAdjacentInputs(std::move(adjacent));
    }
    QWebEngineView* webView() const override { return m_view ? m_view->webView() : nullptr; }
    const ReleaseNotesController* controller() const override {
        return m_view ? m_view->controller() : nullptr;
    }

private:
    QPointer<ReleaseNotesWebView> m_view;
};

} // namespace

} // namespace Castwarden

extern "C" {

// The extern "C" linkage keeps both names unmangled, so the loader finds them by the plain strings
// in versionSymbol and factorySymbol.
Q_DECL_EXPORT const char* castwardenReleaseNotesModuleVersion() {
    return CASTWARDEN_VERSION;
}

Q_DECL_EXPORT Castwarden::ReleaseNotesEngineView*
castwardenCreateReleaseNotesView(QWidget* parent,
                                 const Castwarden::ReleaseNotesEngineView::Callbacks& callbacks) {
    return new Castwarden::ModuleNotesView(parent, callbacks);
}
}

// These compile-time checks tie the exported function's type and both exported names to what
// ReleaseNotesModule looks up. A rename or a signature change then fails the build instead of
// failing the load at run time.
static_assert(
    std::is_same_v<decltype(&castwardenCreateReleaseNotesView), Castwarden::CreateReleaseNotesEngineView>);
static_assert(std::string_view(Castwarden::ReleaseNotesModule::factorySymbol) ==
              "castwardenCreateReleaseNotesView");
static_assert(std::string_view(Castwarden::ReleaseNotesModule::versionSymbol) ==
              "castwardenReleaseNotesModuleVersion");
