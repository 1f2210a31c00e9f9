// The agent sheet's texts and the command-line link, over plain POSIX file calls.
#include "Castwarden/sheets/AgentIntegrationModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace Castwarden::AgentIntegrationModel {

namespace {

// Bounds how many fresh temporary names replaceLink tries when the chosen name is already taken.
// After eight collisions in a row it gives up and reports EEXIST.
constexpr int maxTemporaryNameAttempts = 8;

// Turns an errno value into the system's message text through std::system_category.
QString describe(int error) {
    return QString::fromStdString(std::system_category().message(error));
}

// installedAt is empty and showsBanner false, so the sheet keeps whatever install path it already
// knew and shows no banner.
InstallOutcome failure(const QString& description) {
    return {QStringLiteral("Could not install symlink: ") + description, std::nullopt, false};
}

// The directory entry a path names: its folder with links resolved, then its own name unresolved.
QString entryPath(const QString& path) {
    const QFileInfo info(path);
    // canonicalFilePath is empty when the folder does not exist, and then the path is only
    // cleaned, not resolved. Only the folder is resolved, so a symbolic link at the path stays its
    // own entry rather than becoming the file it points to. For example, with ~/.local/bin linked
    // to /opt/bin, ~/.local/bin/castwarden gives /opt/bin/castwarden.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

// Creates the missing folders of `folder`, each with mode 0755 whatever the umask; 0 or an errno.
int createFolders(const QString& folder) {
    // Holds the absent folders outermost first. For /home/u/.local/bin with only /home/u present,
    // it ends as [/home/u/.local, /home/u/.local/bin], so each mkdir finds its parent already
    // made.
    QStringList missing;
    struct stat status {};
    for (QString path = QDir::cleanPath(folder);
         ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;) {
        missing.prepend(path);
        const QString parent = QFileInfo(path).path();
        // The root is its own parent, so this ends the walk there.
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString& path : missing) {
        const QByteArray name = QFile::encodeName(path);
        // EEXIST counts as success, for a folder created meanwhile by someone else. The chmod
        // follows because the mode given to mkdir is reduced by the umask. The chmod's result is
        // not checked.
        if (::mkdir(name.constData(), 0755) != 0 && errno != EEXIST)
            return errno;
        ::chmod(name.constData(), 0755);
    }
    return 0;
}

// Puts a new link to `target` over whatever file or link is at `link` in one rename, so the path never
// goes missing and a failure leaves the old entry as it was.
int replaceLink(const QByteArray& target, const QString& link) {
    const QString folder = QFileInfo(link).path();
    // The temporary name lies in the link's own folder, so the rename stays within one filesystem.
    // POSIX rename needs that to replace the target atomically.
    for (int attempt = 0; attempt < maxTemporaryNameAttempts; ++attempt) {
        const QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.castwarden-") +
                                                       QUuid::createUuid().toString(QUuid::WithoutBraces));
        // symlink fails with EEXIST when the random name is taken, and the loop then draws a new
        // name.
        if (::symlink(target.constData(), temporary.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (::rename(temporary.constData(), QFile::encodeName(link).constData()) != 0) {
            // errno is saved before unlink, which may overwrite it. The temporary link is removed,
            // so a failure leaves no stray entry.
            const int error = errno;
            ::unlink(temporary.constData());
            return error;
        }
        return 0;
    }
    // Reached only when every attempt found its name taken.
    return EEXIST;
}

} // namespace

// Example: bundlePath /Applications/Castwarden.app gives
// /Applications/Castwarden.app/Contents/Helpers/castwarden when that file exists. Otherwise an
// executable at /usr/bin/castwarden-app gives /usr/bin/castwarden. The ".app" test is
// case-sensitive, so a path ending in ".APP" skips the bundle.
QString bundledCLIPath(const std::optional<QString>& demoBinaryPathOverride, const ToolLocations& locations) {
    if (demoBinaryPathOverride)
        return *demoBinaryPathOverride;
    if (locations.bundlePath.endsWith(QStringLiteral(".app"), Qt::CaseSensitive)) {
        const QString inBundle = locations.bundlePath + QLatin1Char('/') + QLatin1String(toolInsideBundle);
        if (QFileInfo::exists(inBundle))
            return inBundle;
    }
    const qsizetype slash = locations.executablePath.lastIndexOf(QLatin1Char('/'));
    // An executable path with no slash yields the bare name "castwarden".
    if (slash < 0)
        return QLatin1String(toolFileName);
    return locations.executablePath.left(slash) + QLatin1Char('/') + QLatin1String(toolFileName);
}

QString jsonStringLiteral(const QString& text) {
    QString result;
    // Reserves the unescaped length plus the two quotation marks; escapes can only make the result
    // longer.
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // Works on UTF-16 units, so the two halves of a surrogate pair fall to the default branch
        // and are copied unchanged.
        switch (unit) {
        case u'"':
            result += QStringLiteral("\\\"");
            break;
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'\b':
            result += QStringLiteral("\\b");
            break;
        case u'\f':
            result += QStringLiteral("\\f");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (unit < 0x20)
                result += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
            else
                result += character;
        }
    }
    result += QLatin1Char('"');
    return result;
}

QString mcpConfigJSON(const QString& command) {
    // The command passes through jsonStringLiteral, so a path holding quotation marks or
    // backslashes still yields valid JSON. The arguments are always ["mcp"].
    return QStringLiteral("{\n"
                          "  \"mcpServers\": {\n"
                          "    \"castwarden\": {\n"
                          "      \"command\": ") +
           jsonStringLiteral(command) +
           QStringLiteral(",\n"
                          "      \"args\": [\"mcp\"]\n"
                          "    }\n"
                          "  }\n"
                          "}");
}

StatusLine statusLine(const std::optional<QString>& cliInstalledAt) {
    if (cliInstalledAt)
        return {QStringLiteral("Installed at ") + *cliInstalledAt, true};
    // The text for a missing install names the per-user path literally, whatever the home folder
    // is.
    return {QStringLiteral("Ready to install to ~/.local/bin/castwarden"), false};
}

QString bundledBinaryLine(const QString& toolPath) {
    return QStringLiteral("Bundled binary: ") + toolPath;
}

QString linkFolderPath(const QString& homePath) {
    return QDir::cleanPath(homePath + QLatin1Char('/') + QLatin1String(linkFolder));
}

QString linkPath(const QString& homePath) {
    return linkFolderPath(homePath) + QLatin1Char('/') + QLatin1String(toolFileName);
}

QStringList detectionCandidates(const QString& homePath) {
    return {QLatin1String(systemWideCandidate), linkPath(homePath)};
}

// exists() and isDir() both follow links. A dangling link at a candidate therefore counts as no
// install, and a link to a folder is skipped.
std::optional<QString> detectExistingInstall(const QStringList& candidates) {
    // A folder at a candidate is no tool, and an install would refuse to replace it.
    for (const QString& candidate : candidates)
        if (const QFileInfo info(candidate); info.exists() && !info.isDir())
            return candidate;
    return std::nullopt;
}

InstallOutcome installCLI(const QString& toolPath, const QString& homePath) {
    // With no tool file, nothing is created: the outcome has no installedAt and no banner.
    if (toolPath.isEmpty() || !QFileInfo::exists(toolPath))
        return {QStringLiteral("Bundled castwarden helper binary not found at ") + toolPath +
                    QStringLiteral(". Rebuild with ./build-app.sh."),
                std::nullopt, false};

    const QString link = linkPath(homePath);
    // Built up front because both the fresh-link path and the replacement path return it.
    const InstallOutcome installed{QStringLiteral("Symlinked to ") + link +
                                       QStringLiteral(". Make sure ~/.local/bin is in your shell PATH."),
                                   link, true};

    // The link folder is created before the comparison below, so entryPath can resolve it instead
    // of only cleaning the path.
    if (const int error = createFolders(linkFolderPath(homePath)))
        return failure(describe(error));

    // The tool already stands at the link path: linking it to itself would leave a loop.
    if (entryPath(link) == entryPath(toolPath))
        return {QStringLiteral("castwarden is already installed at ") + link +
                    QStringLiteral(". Make sure ~/.local/bin is in your shell PATH."),
                link, true};

    // The target is made absolute. A relative target in a symbolic link is resolved against the
    // link's own folder, not the current folder.
    const QByteArray target = QFile::encodeName(QFileInfo(toolPath).absoluteFilePath());
    const QByteArray linkName = QFile::encodeName(link);
    struct stat status {};
    // lstat, not stat, so an existing link, even a dangling one, is seen as an entry to replace
    // rather than as absent.
    if (::lstat(linkName.constData(), &status) != 0) {
        if (errno != ENOENT)
            return failure(describe(errno));
        // Nothing is at the path, so a direct symlink does. If something appears there meanwhile,
        // symlink fails with EEXIST and that is reported as a failure.
        if (::symlink(target.constData(), linkName.constData()) != 0)
            return failure(describe(errno));
        return installed;
    }
    // A folder may hold anything of the user's: it is never removed.
    if (S_ISDIR(status.st_mode))
        return failure(link + QStringLiteral(" is a folder; it was left in place."));
    // Any non-folder entry, whether a file or a link, is replaced through a temporary link and a
    // rename.
    if (const int error = replaceLink(target, link))
        return failure(describe(error));
    return installed;
}

} // namespace Castwarden::AgentIntegrationModel
