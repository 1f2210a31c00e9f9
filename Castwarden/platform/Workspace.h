// Desktop services: file icons, opening links in other programs, revealing files.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Castwarden::Workspace {

// The icon shown for a file or bundle at `path`, scaled into `size` × `size` pixels: an application
// bundle's own `.icns` when it has one, else the desktop's icon for that kind of file. None when
// nothing exists at the path.
std::optional<QImage> fileIcon(const QString& path, int size = 64);

enum class LinkSource {
    application, // links the program itself builds or that come from a feed's fields
    releaseNotes // links inside release notes, which may also be mailto
};

// True for an absolute http or https URL with a host (and mailto for release-notes links): the only
// kinds of link handed to another program.
bool isOpenableURL(const QUrl& url, LinkSource source = LinkSource::application);
// Opens the URL in the user's program for it when it is openable; false otherwise or on failure. A
// mailto link from release notes goes out as `sanitizedMailtoURL` makes it.
bool openURL(const QUrl& url, LinkSource source = LinkSource::application);
// A mailto link with only its recipients and its to, subject, cc, bcc and body fields (names compared
// without regard to case, and decoded); every other field, attach and attachment among them, is dropped.
QUrl sanitizedMailtoURL(const QUrl& url);

// The banner text for a link that is not opened because of its scheme, naming the scheme.
QString refusedLinkMessage(const QUrl& url);
// Opens the URL, or hands `report` the refusal text when its scheme is not allowed.
bool openURL(const QUrl& url, LinkSource source, const std::function<void(const QString&)>& report);

// The folder of the help pages installed with the application (may not exist in odd layouts).
QString installedHelpFolder();
// Opens one of the application's own help pages: an http(s) address, or a file inside the
// installed help folder. Nothing else, and nothing for an empty or unparsable address.
bool openHelpPage(const QUrl& url);

// Shows the file selected in the desktop's file manager, or opens its folder when no file manager
// answers; false when nothing exists at the path.
bool revealFile(const QString& path);

} // namespace Castwarden::Workspace
