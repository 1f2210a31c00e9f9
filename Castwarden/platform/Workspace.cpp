// Desktop services over Qt: bundle icons through the image plugins, links behind a scheme allow-list.
#include "Castwarden/platform/Workspace.h"

#include "CastwardenKit/PropertyList.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace Castwarden::Workspace {

namespace {

std::optional<QString> bundleIconFileName(const QString& bundlePath) {
    // The kit's reader bounds the file's size and nesting and refuses keys hiding a zero byte.
    const std::optional<CastwardenKit::PropertyList::Dictionary> info =
        CastwardenKit::PropertyList::readDictionary(
            QFile::encodeName(bundlePath + QStringLiteral("/Contents/Info.plist")).toStdString());
    if (!info)
        return std::nullopt;
    const std::optional<std::string> iconFile = info->string("CFBundleIconFile");
    if (!iconFile)
        return std::nullopt;
    QString name = QString::fromStdString(*iconFile);
    // A bundle's icon name is a plain file name; anything with a path part is ignored.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral("..") ||
        name == QStringLiteral("."))
        return std::nullopt;
    if (!name.endsWith(QStringLiteral(".icns"), Qt::CaseInsensitive))
        name += QStringLiteral(".icns");
    return name;
}

std::optional<QImage> readIcon(const QString& path, int size) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QImageReader reader(path);
    // An .icns holds several sizes; take the one closest above the wanted size.
    QImage best;
    for (int index = 0; index < std::max(1, reader.imageCount()); ++index) {
        if (index > 0 && !reader.jumpToImage(index))
            break;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        const bool bigEnough = image.width() >= size;
        const bool bestBigEnough = !best.isNull() && best.width() >= size;
        if (best.isNull() || (bigEnough && (!bestBigEnough || image.width() < best.width())) ||
            (!bigEnough && !bestBigEnough && image.width() > best.width()))
            best = image;
    }
    if (best.isNull())
        return std::nullopt;
    return best.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> bundleIcon(const QString& bundlePath, int size) {
    const QString resources = bundlePath + QStringLiteral("/Contents/Resources/");
    if (const auto name = bundleIconFileName(bundlePath))
        if (auto image = readIcon(resources + *name, size))
            return image;
    if (auto image = readIcon(resources + QStringLiteral("AppIcon.icns"), size))
        return image;
    const QStringList candidates =
        QDir(resources).entryList({QStringLiteral("*.icns")}, QDir::Files, QDir::Name);
    for (const QString& candidate : candidates)
        if (auto image = readIcon(resources + candidate, size))
            return image;
    return std::nullopt;
}

std::optional<QImage> themeIcon(const QString& path, int size) {
    // Theme icons need a running GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QFileInfo info(path);
    QString iconName = QStringLiteral("folder");
    if (!info.isDir())
        iconName = QMimeDatabase().mimeTypeForFile(info).iconName();
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull() && !info.isDir())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull())
        return std::nullopt;
    const QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> fileIcon(const QString& path, int size) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return std::nullopt;
    if (info.isDir())
        if (auto image = bundleIcon(info.absoluteFilePath(), size))
            return image;
    if (info.suffix().compare(QStringLiteral("icns"), Qt::CaseInsensitive) == 0)
        if (auto image = readIcon(info.absoluteFilePath(), size))
            return image;
    return themeIcon(info.absoluteFilePath(), size);
}

namespace {

bool isMailtoURL(const QUrl& url) {
    return url.scheme().compare(QStringLiteral("mailto"), Qt::CaseInsensitive) == 0;
}

// A mail program reads the part before the fields as addresses only; once decoded, a "?" or "&"
// there would start fields of its own (attach among them), and a line break a header of its own.
bool hasPlainRecipients(const QUrl& url) {
    const QString recipients = url.path(QUrl::FullyDecoded);
    return !recipients.isEmpty() && !recipients.contains(QLatin1Char('?')) &&
           !recipients.contains(QLatin1Char('&')) && !recipients.contains(QLatin1Char('\r')) &&
           !recipients.contains(QLatin1Char('\n'));
}

// Removes the line breaks from a field value as written (fully encoded, so every "%" starts an
// escape and taking one out cannot join its neighbours into another).
QString withoutLineBreaks(QString value) {
    static const QRegularExpression lineBreak(QStringLiteral("%0[dDaA]"));
    return value.remove(lineBreak);
}

} // namespace

bool isOpenableURL(const QUrl& url, LinkSource source) {
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return !url.host().isEmpty();
    if (scheme == QStringLiteral("mailto"))
        return source == LinkSource::releaseNotes && hasPlainRecipients(url);
    return false;
}

QUrl sanitizedMailtoURL(const QUrl& url) {
    static const QStringList keptFields{QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("cc"),
                                        QStringLiteral("bcc"), QStringLiteral("body")};
    if (!hasPlainRecipients(url))
        return {};
    QUrl clean;
    clean.setScheme(QStringLiteral("mailto"));
    clean.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    // Fields are kept as written, one by one; a name is judged decoded, so %61ttach is attach too.
    QStringList fields;
    const QStringList written = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& field : written) {
        const QString name = QUrl::fromPercentEncoding(field.section(QLatin1Char('='), 0, 0).toUtf8());
        if (!keptFields.contains(name, Qt::CaseInsensitive))
            continue;
        // Some mail programs also split fields at ";", which would bring a dropped field back.
        QString kept = QString(field).replace(QLatin1Char(';'), QStringLiteral("%3B"));
        // Only the message text may run over lines; in a header a line break starts another header.
        if (name.compare(QStringLiteral("body"), Qt::CaseInsensitive) != 0)
            kept = withoutLineBreaks(kept);
        fields.append(kept);
    }
    if (!fields.isEmpty())
        clean.setQuery(fields.join(QLatin1Char('&')), QUrl::StrictMode);
    return clean;
}

namespace {

// What is handed to the desktop for a link that may be opened: mailto links from feed content lose
// every field but the recipients and the message text, since some mail programs attach the file an
// attach field names.
QUrl desktopURL(const QUrl& url, LinkSource source) {
    if (source == LinkSource::releaseNotes && isMailtoURL(url))
        return sanitizedMailtoURL(url);
    return url;
}

} // namespace

bool openURL(const QUrl& url, LinkSource source) {
    return openURL(url, source, {});
}

QString refusedLinkMessage(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return QStringLiteral("Not opened: the link is not a complete web address.");
    if (isMailtoURL(url) && !hasPlainRecipients(url))
        return QStringLiteral("Not opened: the mail link's recipients are not plain addresses.");
    return QStringLiteral("Not opened: links with the scheme \u201C") + scheme +
           QStringLiteral(":\u201D are not allowed; only http and https links open.");
}

bool openURL(const QUrl& url, LinkSource source, const std::function<void(const QString&)>& report) {
    if (!isOpenableURL(url, source)) {
        if (report)
            report(refusedLinkMessage(url));
        return false;
    }
    return QDesktopServices::openUrl(desktopURL(url, source));
}

QString installedHelpFolder() {
    // Both the build tree and the install tree keep executables in bin/ beside share/.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/castwarden/help"));
}

bool openHelpPage(const QUrl& url) {
    if (!url.isValid() || url.isEmpty())
        return false;
    if (url.isLocalFile()) {
        const QString folder = QFileInfo(installedHelpFolder()).canonicalFilePath();
        const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')) ||
            !QFileInfo(file).isFile())
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
    return openURL(url, LinkSource::application);
}

bool revealFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    const QUrl fileURL = QUrl::fromLocalFile(info.absoluteFilePath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileURL.toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace Castwarden::Workspace
