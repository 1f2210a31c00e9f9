// Finds installed apps that use Sparkle: a bounded walk of application folders and their Info.plist.
#pragma once

#include "CastwardenKit/support/Hash.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit {

// One application bundle found by a scan; lives only in memory.
struct DiscoveredApp {
    std::string name;
    std::string bundlePath; // as listed by the walk, symbolic links not resolved
    std::string bundleIdentifier;
    std::optional<std::string> shortVersion;
    std::optional<std::string> buildVersion;
    std::optional<std::string> copyright;
    std::optional<std::string> developerName; // cleaned signer name, only when signatures are read
    std::optional<std::string> feedURL;
    std::optional<std::string> publicEDKey;
    bool hasSparkleFramework = false;
    std::optional<bool> automaticChecksEnabled;

    const std::string& id() const { return bundlePath; }

    // The signer, else the second piece of the bundle identifier, else the copyright, else "Unknown".
    std::string inferredCompany() const;
    // Every space-separated word of the query, lower-cased, occurs in the name, identifier, copyright,
    // developer or feed address; a blank query matches everything.
    bool matches(std::string_view query) const;

    bool operator==(const DiscoveredApp&) const = default;
};

namespace ApplicationsScanner {

// "/Applications", then "~/Applications" when it exists; computed on each call.
std::vector<std::filesystem::path> defaultDirectories();

// Walks each folder to two levels below it, one result per bundle (first path met wins), sorted by
// name in the user's locale, case-insensitively; stable for equal names. Never fails.
std::vector<DiscoveredApp> scan(const std::vector<std::filesystem::path>& directories,
                                bool includeAppsWithoutFeedURL, bool readCodeSigning);
// The same walk, given up between two entries once `stop` is requested; what was found so far is
// returned, sorted.
std::vector<DiscoveredApp> scan(const std::vector<std::filesystem::path>& directories,
                                bool includeAppsWithoutFeedURL, bool readCodeSigning, std::stop_token stop);

// One bundle at its given path; none when its Info.plist cannot be read, or it has neither a feed
// address nor the Sparkle framework and `includeWithoutFeedURL` is false.
std::optional<DiscoveredApp> inspectAppBundle(const std::filesystem::path& bundle, bool includeWithoutFeedURL,
                                              bool readCodeSigning);

// Drops the certificate-kind prefix and a trailing parenthesised team code from a signer name.
std::string cleanDeveloperName(std::string_view commonName);

} // namespace ApplicationsScanner

} // namespace CastwardenKit

template <> struct std::hash<CastwardenKit::DiscoveredApp> {
    std::size_t operator()(const CastwardenKit::DiscoveredApp& app) const noexcept {
        CastwardenKit::Hasher hasher;
        hasher.combine(app.name);
        hasher.combine(app.bundlePath);
        hasher.combine(app.bundleIdentifier);
        hasher.combine(app.shortVersion);
        hasher.combine(app.buildVersion);
        hasher.combine(app.copyright);
        hasher.combine(app.developerName);
        hasher.combine(app.feedURL);
        hasher.combine(app.publicEDKey);
        hasher.combine(app.hasSparkleFramework);
        hasher.combine(app.automaticChecksEnabled);
        return hasher.finalize();
    }
};
