// What the release-notes tests share: releases and inputs made in one line, and the links a page
// hands to the desktop, caught.
#pragma once

#include "Castwarden/preview/ReleaseNotesPage.h"
#include "CastwardenKit/FeedModel.h"

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

namespace NotesTestPages {

// How long the engine may take to start or to load a page on a busy machine: a whole suite run at
// once takes a three-megabyte page past twenty seconds.
constexpr int engineWaitMs = 60000;

inline CastwardenKit::SparkleRelease release(const std::string& id, std::optional<std::string> notes,
                                             std::optional<std::string> link = std::nullopt) {
    CastwardenKit::SparkleRelease r;
    r.id = id;
    r.descriptionHTML = std::move(notes);
    r.releaseNotesLink = std::move(link);
    return r;
}

inline Castwarden::ReleaseNotesInputs
inputs(CastwardenKit::SparkleRelease r,
       Castwarden::NotesSourceMode mode = Castwarden::NotesSourceMode::automatic,
       Castwarden::PreviewAppearance appearance = Castwarden::PreviewAppearance::light,
       std::optional<std::string> base = std::nullopt) {
    Castwarden::ReleaseNotesInputs in;
    in.release = std::move(r);
    in.mode = mode;
    in.appearance = appearance;
    in.baseURLString = std::move(base);
    return in;
}

// Takes the URLs the desktop would be asked to open, for every scheme a test page uses.
class OpenedLinks : public QObject {
    Q_OBJECT

public:
    explicit OpenedLinks(const QStringList& schemes) : m_schemes(schemes) {
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedLinks() override {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }

private:
    QStringList m_schemes;
};

} // namespace NotesTestPages
