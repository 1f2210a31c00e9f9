// What the agent integration sheet shows and does: the tool's path, the MCP text, the command lines,
// and the detection and installation of the command-line link.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace Castwarden::AgentIntegrationModel {

// The tool's file name, beside the executable and in the link folder.
inline constexpr char toolFileName[] = "castwarden";
// The tool's place inside a macOS-style application bundle.
inline constexpr char toolInsideBundle[] = "Contents/Helpers/castwarden";
// The link folder, relative to the home folder.
inline constexpr char linkFolder[] = ".local/bin";
// The first place detection looks.
inline constexpr char systemWideCandidate[] = "/usr/local/bin/castwarden";

// Where the running program lives: the bundle path and the executable's path.
struct ToolLocations {
    QString bundlePath;
    QString executablePath;
};

// The override when there is one; else the tool inside the bundle when the bundle path ends in ".app"
// and the tool exists there; else "castwarden" beside the executable, whether it exists or not.
QString bundledCLIPath(const std::optional<QString>& demoBinaryPathOverride, const ToolLocations& locations);

// `text` as a JSON string value: quotation marks, reverse solidi and control characters escaped,
// everything else (the solidus and non-ASCII characters included) as it is.
QString jsonStringLiteral(const QString& text);
// The MCP client configuration that starts the tool's server mode with `command`.
QString mcpConfigJSON(const QString& command);

struct CommandSnippet {
    const char* caption;
    const char* command;
};
inline constexpr std::array<CommandSnippet, 3> commandSnippets{{
    {"Audit all your apps (with live HTTP link checks)", "castwarden audit --mine --verify-links --json"},
    {"Audit a local draft appcast before uploading", "castwarden audit ./appcast.xml --verify-links --json"},
    {"Scan /Applications for a company's Sparkle feeds",
     "castwarden scan --company \"Acme Software\" --json"},
}};

// The status line of the tool's box.
struct StatusLine {
    QString text;
    bool installed = false;
};
StatusLine statusLine(const std::optional<QString>& cliInstalledAt);
QString bundledBinaryLine(const QString& toolPath);

// The link's folder and path under `homePath`.
QString linkFolderPath(const QString& homePath);
QString linkPath(const QString& homePath);

// The places detection tests, in order: the system-wide path, then the per-user link.
QStringList detectionCandidates(const QString& homePath);
// The first candidate at which a file that is not a folder exists (following links); none when there
// is none.
std::optional<QString> detectExistingInstall(const QStringList& candidates);

// What one press of "Install CLI" did.
struct InstallOutcome {
    QString message;
    // The link path when the tool is now reachable there; none when nothing was installed.
    std::optional<QString> installedAt;
    // True when the success banner is due.
    bool showsBanner = false;
};

// Links `linkPath(homePath)` to the tool. A file or symbolic link (dangling or not) there is replaced
// atomically: the new link is made under a temporary name and renamed over it. A folder there is left
// alone and reported as a failure; a link path that is the tool itself counts as installed. A missing
// link folder is created with mode 0755. Never throws.
InstallOutcome installCLI(const QString& toolPath, const QString& homePath);

} // namespace Castwarden::AgentIntegrationModel
