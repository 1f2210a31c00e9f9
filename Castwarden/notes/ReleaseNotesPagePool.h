// Release-notes pages loaded ahead, out of sight, for the releases a next step may show, so that the
// notes view can show such a page at once instead of loading it then.
#pragma once

#include "Castwarden/notes/ReleaseNotesController.h"
#include "Castwarden/shared/ReleaseNotesPage.h"

#include <QObject>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace Castwarden {

class ReleaseNotesDocuments;

// Only inline pages are prepared: they are our own documents. An external notes page would be a
// request to a server the user has not asked for yet, so it loads when it is shown, as before; for
// the same reason a prepared page fetches nothing but its own document and data: addresses, and one
// that was refused anything else is loaded by the shown view when it is shown.
// Every page is gated as the shown one is, by a controller of its own whose reports (links to open,
// refusals for a banner) reach nobody: a page out of sight has no user.
// A prepared page is shown by showing the view it was drawn in, in place of the shown one, which then
// carries the page given back: the engine's drawing widget of a page moved to another view is hidden
// and shown again, and draws nothing there until the page's renderer has sent it a new frame, a paint
// of the notes area of its own 10 to 30 ms after the window's.
class ReleaseNotesPagePool final : public QObject {
    Q_OBJECT

public:
    // How the view makes its pages and points their decisions and reports at a controller; the pool
    // uses the same, so that a prepared page is the same kind of page as the shown one.
    struct PageHooks {
        std::function<QWebEnginePage*(ReleaseNotesController& gate)> make;
        std::function<void(QWebEnginePage* page, ReleaseNotesController& gate)> regate;
    };
    // Pages kept besides the shown one: the release before and after, the apps above and below.
    static constexpr std::size_t capacity = 4;

    // Pages are drawn under the shown view of `host`, at its size, so that each is ready to be shown.
    ReleaseNotesPagePool(QWidget& host, ReleaseNotesDocuments& documents, PageHooks hooks);
    // Whether `widget` is one of the views the pool draws its pages in out of sight.
    static bool isPreparedView(const QWidget* widget);
    ~ReleaseNotesPagePool() override;

    // Keeps or starts the pages of these inputs, in order, up to the capacity, leaving out the shown
    // page and external pages; every other page is let go.
    void prepare(const std::vector<ReleaseNotesInputs>& adjacent, const std::string& shownRenderKey,
                 bool shownAllowsLocalPages);

    struct Taken {
        QWebEnginePage* page = nullptr;
        // The view the page is drawn in, at the host's size, disabled, drawing nothing on screen and
        // under every other child of the host.
        QWebEngineView* view = nullptr;
        ReleaseNotesSurface::PreparedPage progress;
    };
    // Hands out the page prepared for this key, unless its load failed, its renderer ended or it was
    // refused a request the shown page would make; the caller gates it, and owns it, its document and
    // its view from now on.
    std::optional<Taken> take(const std::string& renderKey, bool allowsLocalPages);
    // A page and the view it was shown in, no longer shown: the view carries pages out of sight from
    // now on. With `shown` (the page's loaded document, which the pool withdraws from now on) the page
    // stays prepared for that key; without, it is deleted.
    void giveBack(QWebEnginePage* page, QWebEngineView* view,
                  const std::optional<ReleaseNotesSurface::OutgoingPage>& shown);

    // Whether a page for this key is prepared and its load has ended well.
    bool isReady(const std::string& renderKey, bool allowsLocalPages) const;
    // Every page the pool holds, prepared or not.
    std::size_t pageCount() const { return m_slots.size(); }

private:
    class Preparation;
    struct Slot {
        QWebEnginePage* page = nullptr;
        // Holds the page on screen under the shown view; it takes no input and draws nothing over it.
        QWebEngineView* carrier = nullptr;
        std::unique_ptr<Preparation> preparation;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWebEngineView* makeCarrier();
    // Makes a view a carrier: out of sight under the host's other children, taking no input.
    void putOutOfSight(QWebEngineView* carrier);
    // Keeps a carrier whose page is gone for the next page. A carrier shown or hidden makes the
    // window repaint the notes area, so carriers, once there, stay for the pool's life.
    void park(QWebEngineView* carrier);
    void remove(std::vector<Slot>::iterator slot);

    Slot* find(const std::string& renderKey, bool allowsLocalPages);
    const Slot* find(const std::string& renderKey, bool allowsLocalPages) const;
    void letGo(Slot& slot);
    // Deletes pages beyond the capacity, those prepared for nothing first.
    void trim();

    QWidget& m_host;
    ReleaseNotesDocuments& m_documents;
    PageHooks m_hooks;
    // Carriers without a page: those of pages let go and of pages not kept when given back. At most
    // one more carrier than the capacity is ever made.
    std::vector<QWebEngineView*> m_spareCarriers;
    // Gates the pages prepared for nothing: it has no page of its own, so it lets no main-frame
    // navigation through.
    std::unique_ptr<ReleaseNotesSurface> m_idleSurface;
    std::unique_ptr<ReleaseNotesController> m_idleGate;
    std::vector<Slot> m_slots;
};

} // namespace Castwarden
