// What the release-notes tests share: releases and inputs made in one line, the links a page hands
// to the desktop, caught, and what the engine says a page is doing.
#pragma once

#include "Castwarden/shared/ReleaseNotesPage.h"
#include "CastwardenKit/FeedModel.h"
#include "support/Waits.h"

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace NotesTestPages {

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

// The main-frame navigations a page reports from now on: those the engine began and those it ended,
// by address.
class PageAttempts {
public:
    explicit PageAttempts(QWebEnginePage* page) {
        QObject::connect(page, &QWebEnginePage::loadingChanged, &m_context,
                         [this](const QWebEngineLoadingInfo& info) {
                             (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ? m_started : m_ended)
                                 .push_back(info.url());
                         });
    }

    bool hasStarted(const QUrl& url) const { return std::count(m_started.begin(), m_started.end(), url) > 0; }
    bool hasEnded(const QUrl& url) const { return std::count(m_ended.begin(), m_ended.end(), url) > 0; }
    bool waitForStart(const QUrl& url) const {
        return CastwardenTest::waitFor([&] { return hasStarted(url); });
    }
    bool waitForEnd(const QUrl& url) const {
        return CastwardenTest::waitFor([&] { return hasEnded(url); });
    }

private:
    QObject m_context;
    std::vector<QUrl> m_started;
    std::vector<QUrl> m_ended;
};

// Moves the mouse onto a link not under it yet and clicks it once the engine has said the link is
// under the mouse: the view hands out a link of another program's scheme only when it knows the link.
inline bool clickLink(QWebEnginePage* page, QWidget* surface, QPoint point, const QString& link) {
    QString hovered;
    QObject context;
    QObject::connect(page, &QWebEnginePage::linkHovered, &context,
                     [&](const QString& url) { hovered = url; });
    QTest::mouseMove(surface, point);
    if (!CastwardenTest::waitFor([&] { return hovered == link; }))
        return false;
    QTest::mouseClick(surface, Qt::LeftButton, {}, point);
    return true;
}

// Runs in the page's own script world, which runs with the page's scripts off.
inline QVariant evaluate(QWebEnginePage* page, const QString& script) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!CastwardenTest::waitFor([&] { return done; }))
        return QStringLiteral("(no answer from the page)");
    return result;
}

} // namespace NotesTestPages
