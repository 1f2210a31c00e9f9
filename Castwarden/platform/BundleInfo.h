// The application's own bundle information: the Info.plist the build generates into a resource, and
// where the running program's bundle and executable are.
#pragma once

#include "CastwardenKit/PropertyList.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Castwarden {

class BundleInfo {
public:
    static constexpr char feedURLKey[] = "SUFeedURL";
    static constexpr char shortVersionKey[] = "CFBundleShortVersionString";
    static constexpr char buildVersionKey[] = "CFBundleVersion";

    // The running application's dictionary, generated at build time from the project's version.
    static BundleInfo main();
    // A dictionary from property-list bytes (XML or binary); unreadable bytes give an empty one.
    static BundleInfo fromPropertyList(const QByteArray& bytes);

    // The text under `key` exactly as stored, also when empty; none when the key is missing or holds
    // something other than text.
    std::optional<QString> string(const char* key) const;

    // The running executable's path; empty when the platform reports none.
    static QString mainExecutablePath();
    // The bundle the executable runs from: the folder holding its Contents/MacOS when it sits in one
    // (a macOS-style bundle), else the executable's own folder.
    static QString bundlePath(const QString& executablePath);

private:
    std::optional<CastwardenKit::PropertyList::Dictionary> m_dictionary;
};

} // namespace Castwarden
