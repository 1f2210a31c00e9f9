// The Help menu's three pages and the support item's title, read from the user's settings.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Castwarden {

struct HelpPages {
    QString manualAddress;
    QString websiteAddress;
    QString supportAddress;
    QString supportTitle;

    // Settings group "Help" (keys manualURL, websiteURL, supportURL, supportTitle) of the
    // application's settings file; each missing key falls back to the installed page.
    static HelpPages fromSettings();
    static HelpPages defaults();

    // The address as a URL; none when it does not parse (the item then does nothing).
    static std::optional<QUrl> url(const QString& address);
};

} // namespace Castwarden
