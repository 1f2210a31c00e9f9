// A URL splitter in the manner of RFC 3986: the one parser the audit, fetcher and link checks share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CastwardenKit {

struct URL {
    std::optional<std::string> scheme;   // as written
    std::optional<std::string> user;     // percent-encoded, as written
    std::optional<std::string> password; // percent-encoded, as written
    std::optional<std::string> host;     // as written, without IPv6 brackets; none when empty
    std::optional<int> port;
    std::string percentEncodedPath;
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"
    std::string absoluteString;          // the text exactly as parsed

    // No value for the empty text, or a text with a space or a control character, a port that is not
    // a number up to 65535, or an unclosed IPv6 bracket. A bare word parses, with no scheme. Other
    // characters outside RFC 3986 are accepted as written and percent-encoded by `encodedString`.
    static std::optional<URL> parse(std::string_view text);

    // "file://" and the absolute path, percent-encoded: the one normal form of a local file URL.
    static URL fileURL(std::string_view absolutePath);

    // The scheme, lower-cased ASCII; empty without a scheme.
    std::string lowercasedScheme() const;
    bool isFileURL() const { return lowercasedScheme() == "file"; }
    // A file URL on this machine: no host, or "localhost" in any case. Any other host names another
    // machine, whose file of the same path must never be read in its place.
    bool isLocalFileURL() const;
    bool isHTTP() const;

    // The percent-decoded path; a trailing "/" is dropped unless the path is "/" itself.
    std::string path() const;
    // "/" first for an absolute path, then each non-empty segment, decoded.
    std::vector<std::string> pathComponents() const;
    // The last component; "/" for the root path; empty without a path.
    std::string lastPathComponent() const;
    // The text after the last "." of the last component; empty when there is none, or the "." is its
    // first or last character.
    std::string pathExtension() const;
    // The last component without its extension and the dot before it.
    std::string lastPathComponentDeletingExtension() const;

    // The text with every byte outside RFC 3986's allowed set percent-encoded ("%" that does not start
    // a valid escape included): what goes on the wire.
    std::string encodedString() const;
};

// Percent-decoding; invalid escapes are kept as written, invalid UTF-8 becomes U+FFFD.
std::string percentDecoded(std::string_view text);
// Percent-encodes every byte that is not unreserved or "/".
std::string percentEncodedPath(std::string_view path);

} // namespace CastwardenKit
