// Inline release-notes pages served to the web engine from memory, one address per shown page.
#include "Castwarden/notes/ReleaseNotesScheme.h"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace Castwarden {

namespace {

QString documentKey(const QUrl& address) {
    return address.path();
}

} // namespace

void registerReleaseNotesScheme() {
    if (!QWebEngineUrlScheme::schemeByName(ReleaseNotesDocuments::scheme).name().isEmpty())
        return;
    QWebEngineUrlScheme notes(ReleaseNotesDocuments::scheme);
    notes.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Not secure, so that the http images of the notes are no mixed content; local access for the
    // file images of a local draft's notes, which the view's request filter allows only then.
    notes.setFlags(QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(notes);
}

ReleaseNotesDocuments::ReleaseNotesDocuments(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl ReleaseNotesDocuments::publish(const QByteArray& html) {
    QUrl address;
    address.setScheme(QString::fromLatin1(scheme));
    address.setPath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_documents.insert(documentKey(address), html);
    return address;
}

void ReleaseNotesDocuments::withdraw(const QUrl& address) {
    m_documents.remove(documentKey(address));
}

bool ReleaseNotesDocuments::isNotesAddress(const QUrl& url) {
    return url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

bool ReleaseNotesDocuments::isSameDocument(const QUrl& a, const QUrl& b) {
    return isNotesAddress(a) && isNotesAddress(b) && a.path() == b.path();
}

void ReleaseNotesDocuments::requestStarted(QWebEngineUrlRequestJob* job) {
    const auto found = m_documents.constFind(documentKey(job->requestUrl()));
    if (job->requestMethod() != QByteArrayLiteral("GET") || found == m_documents.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer shares the document's bytes; the job owns it.
    auto* body = new QBuffer(job);
    body->setData(*found);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
}

} // namespace Castwarden
