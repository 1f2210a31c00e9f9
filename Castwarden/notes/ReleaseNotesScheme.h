// The engine-internal address scheme that serves inline release-notes pages to the web engine.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace Castwarden {

// Registers the notes scheme with the web engine; prepareReleaseNotesEngine() does it before the
// application object exists. Later calls change nothing.
void registerReleaseNotesScheme();

// Serves each inline page under an address of its own, for as long as its view shows it. Pages of
// any size load this way (an HTML text handed over directly is refused above 2 MB), and an address
// names no other release's page, so a page can neither guess nor frame another.
class ReleaseNotesDocuments final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    static constexpr char scheme[] = "castwarden-notes";

    explicit ReleaseNotesDocuments(QObject* parent = nullptr);

    // A new, unguessable address that serves `html` (UTF-8) until it is withdrawn.
    QUrl publish(const QByteArray& html);
    void withdraw(const QUrl& address);
    static bool isNotesAddress(const QUrl& url);
    // Both addresses name the same document, whatever fragment either has.
    static bool isSameDocument(const QUrl& a, const QUrl& b);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QHash<QString, QByteArray> m_documents;
};

} // namespace Castwarden
