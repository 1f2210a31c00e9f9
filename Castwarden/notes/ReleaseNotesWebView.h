// The one release-notes view: an external notes page or the page built from inline notes.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"
#include "Castwarden/ui/Accessibility.h"

#include <QWidget>

#include <memory>
#include <vector>

class QWebEngineView;

namespace Castwarden {

class ReleaseNotesController;
class ReleaseNotesPagePool;

// To a screen reader the view holds the shown page only: the pages prepared out of sight under it are
// left out of its children.
class ReleaseNotesWebView : public QWidget, public UI::AccessibleWidget {
    Q_OBJECT

public:
    using Inputs = ReleaseNotesInputs;

    explicit ReleaseNotesWebView(QWidget* parent = nullptr);
    ~ReleaseNotesWebView() override;

    void setInputs(const Inputs& inputs);
    // What the next step may ask for: those pages are loaded out of sight, and a later setInputs that
    // asks for one of them shows it at once.
    void setAdjacentInputs(std::vector<Inputs> adjacent);

    // The web engine starts only once the window has drawn a frame and there is a page to show, so
    // that it never delays the window's first frame; until then the area shows its placeholder.
    // Null before; engineStarted() says when.
    QWebEngineView* webView() const;
    // The view's decisions; there from construction on, never null.
    const ReleaseNotesController* controller() const;
    // The pages loaded ahead; null until the engine has started.
    const ReleaseNotesPagePool* pagePool() const;

    QAccessibleInterface* makeAccessibleInterface(QWidget* self) override;

signals:
    // A clicked link was not opened because of its scheme; the text names it, for a banner.
    void linkRefused(const QString& message);
    void engineStarted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace Castwarden
