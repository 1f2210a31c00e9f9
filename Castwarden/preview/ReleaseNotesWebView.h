// The one release-notes view: an external notes page or the page built from inline notes.
#pragma once

#include "Castwarden/preview/ReleaseNotesPage.h"

#include <QWidget>

#include <memory>

class QWebEngineView;

namespace Castwarden {

class ReleaseNotesController;

class ReleaseNotesWebView : public QWidget {
    Q_OBJECT

public:
    using Inputs = ReleaseNotesInputs;

    explicit ReleaseNotesWebView(QWidget* parent = nullptr);
    ~ReleaseNotesWebView() override;

    void setInputs(const Inputs& inputs);

    // The web engine starts only once the window has drawn a frame and there is a page to show, so
    // that it never delays the window's first frame; until then the area shows its placeholder.
    // Null before; engineStarted() says when.
    QWebEngineView* webView() const;
    // The view's decisions; there from construction on, never null.
    const ReleaseNotesController* controller() const;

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
