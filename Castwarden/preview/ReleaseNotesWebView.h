// The one release-notes view: an external notes page or the page built from inline notes.
#pragma once

#include "Castwarden/preview/ReleaseNotesPage.h"
#include "Castwarden/ViewModes.h"
#include "CastwardenKit/FeedModel.h"

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWebEngineView;

namespace Castwarden {

class ReleaseNotesController;

class ReleaseNotesWebView : public QWidget {
    Q_OBJECT

public:
    // What the caller shows; the view reloads only when the page these inputs make changes.
    struct Inputs {
        CastwardenKit::SparkleRelease release;
        NotesSourceMode mode = NotesSourceMode::automatic;
        PreviewAppearance appearance = PreviewAppearance::system;
        // The base address for relative links and images of inline notes.
        std::optional<std::string> baseURLString;
        // A file: notes page may load only when the feed itself is a local draft.
        bool allowsLocalPages = false;
    };

    explicit ReleaseNotesWebView(QWidget* parent = nullptr);
    ~ReleaseNotesWebView() override;

    void setInputs(const Inputs& inputs);

    // The web engine starts only once the window has drawn a frame and there is a page to show, so
    // that it never delays the window's first frame; until then the area shows its placeholder.
    // Null before; engineStarted() says when.
    QWebEngineView* webView() const;
    // The view's decisions; there from construction on, never null.
    const ReleaseNotesController* controller() const;

    // --- The page builder: pure functions of the release and the view settings ----------------

    // Whether the release's external notes page is wanted rather than the inline page.
    static bool showsExternalNotes(const CastwardenKit::SparkleRelease& release, NotesSourceMode mode);
    // Everything that decides the page's content, the address its relative links resolve against
    // included; equal keys mean the shown page can stay.
    static std::string renderKey(const CastwardenKit::SparkleRelease& release, bool showsExternal,
                                 PreviewAppearance appearance,
                                 const std::optional<std::string>& baseURLString);
    // The external page when it is wanted and may be loaded (http or https, or a file with
    // `allowsLocalPages`), else the inline page.
    static ReleaseNotesPage notesPage(const CastwardenKit::SparkleRelease& release, NotesSourceMode mode,
                                      PreviewAppearance appearance,
                                      const std::optional<std::string>& baseURLString,
                                      bool allowsLocalPages = false);
    // The HTML fragment of the inline notes, or the message that stands in for missing notes.
    static std::string inlineNotesBody(const CastwardenKit::SparkleRelease& release);
    static std::string escapeHTML(std::string_view text);
    // Line-based Markdown: lists, three heading levels and paragraphs; no inline markup.
    static std::string simpleMarkdownToHTML(std::string_view markdown);
    // A complete document: a fragment gets the whole page around it, a complete document only
    // the appearance's style element.
    static std::string wrapInSparkleHTML(std::string_view body, PreviewAppearance appearance);
    // The document as the engine gets it: a base element for `baseURL` at the start of its head,
    // unless the document names a base of its own.
    static std::string withBaseElement(std::string_view document, const std::optional<std::string>& baseURL);
    // A link from the feed as Qt gets it: none unless the feed's own URL parser accepts the text.
    static std::optional<QUrl> parsedURL(std::string_view text);
    // Whether a notes link may be shown as the page itself.
    static bool isLoadableNotesURL(std::string_view url, bool allowsLocalPages);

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
