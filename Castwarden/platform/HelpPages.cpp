// Help page addresses: settings with our installed pages as defaults.
#include "Castwarden/platform/HelpPages.h"

#include "Castwarden/platform/Workspace.h"

#include <QDir>
#include <QSettings>

namespace Castwarden {
namespace {

// Builds a file: URL string for a page inside the installed help folder; the file is not checked
// to exist.
QString installedPage(const QString& name) {
    return QUrl::fromLocalFile(QDir(Workspace::installedHelpFolder()).filePath(name)).toString();
}

} // namespace

HelpPages HelpPages::defaults() {
    return {installedPage(QStringLiteral("manual.html")), installedPage(QStringLiteral("about.html")),
            installedPage(QStringLiteral("support.html")), QStringLiteral("Report a Problem\u2026")};
}

HelpPages HelpPages::fromSettings() {
    // The defaults are built once so each key below can fall back to them; a key that is present
    // but holds an empty string stays empty and does not fall back.
    const HelpPages fallback = defaults();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Help"));
    return {settings.value(QStringLiteral("manualURL"), fallback.manualAddress).toString(),
            settings.value(QStringLiteral("websiteURL"), fallback.websiteAddress).toString(),
            settings.value(QStringLiteral("supportURL"), fallback.supportAddress).toString(),
            settings.value(QStringLiteral("supportTitle"), fallback.supportTitle).toString()};
}

std::optional<QUrl> HelpPages::url(const QString& address) {
    // StrictMode marks malformed escapes invalid; blank text and relative addresses such as
    // "manual.html", which have no scheme, give none as well.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (address.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace Castwarden
