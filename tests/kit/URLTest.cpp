// The URL splitter every network and naming rule relies on.
#include "CastwardenKit/support/URL.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

namespace {

// Percent escapes are decoded only in the path accessors: path() and pathComponents() give "b c",
// while absoluteString keeps "%20" and the text exactly as given. The host keeps its case,
// "Example.com", and the port comes back as a number.
TEST(URLTest, SplitsAFullURL) {
    const auto url = URL::parse("https://user:pw@Example.com:8443/a/b%20c/feed.xml?x=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->user, "user");
    EXPECT_EQ(url->password, "pw");
    EXPECT_EQ(url->host, "Example.com");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path(), "/a/b c/feed.xml");
    // An absolute path starts with a "/" component of its own, and each later segment comes back
    // decoded.
    EXPECT_EQ(url->pathComponents(), (std::vector<std::string>{"/", "a", "b c", "feed.xml"}));
    EXPECT_EQ(url->lastPathComponent(), "feed.xml");
    EXPECT_EQ(url->pathExtension(), "xml");
    EXPECT_EQ(url->lastPathComponentDeletingExtension(), "feed");
    EXPECT_EQ(url->query, "x=1");
    EXPECT_EQ(url->fragment, "top");
    EXPECT_EQ(url->absoluteString, "https://user:pw@Example.com:8443/a/b%20c/feed.xml?x=1#top");
    EXPECT_TRUE(url->isHTTP());
}

struct PathCase {
    const char* text;
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::string path;
    std::string last;
    std::string extension;
};

// Each row gives the text, the expected scheme and host (nullopt for none), the decoded path, its
// last component and its extension.
TEST(URLTest, PathPartsTable) {
    // A URL with no slash after the host has an empty path, and a trailing slash is dropped
    // ("/dir/" gives "/dir"). Text with no scheme is all path, so "example.com/feed.xml" has no
    // host. "mailto:" has a scheme but no host. The extension is taken after the last dot only:
    // "a.tar.gz" gives "gz", and ".hidden" has none. IPv6 hosts lose their brackets.
    const PathCase cases[] = {
        {"https://acme.com/", "https", "acme.com", "/", "/", ""},
        {"https://acme.com", "https", "acme.com", "", "", ""},
        {"https://acme.com/dir/", "https", "acme.com", "/dir", "dir", ""},
        {"file:///tmp/My%20Feed.xml", "file", std::nullopt, "/tmp/My Feed.xml", "My Feed.xml", "xml"},
        {"feed", std::nullopt, std::nullopt, "feed", "feed", ""},
        {"example.com/feed.xml", std::nullopt, std::nullopt, "example.com/feed.xml", "feed.xml", "xml"},
        {"HTTPS://acme.com/a.tar.gz", "HTTPS", "acme.com", "/a.tar.gz", "a.tar.gz", "gz"},
        {"http://[::1]:8080/x", "http", "::1", "/x", "x", ""},
        {"https://acme.com/.hidden", "https", "acme.com", "/.hidden", ".hidden", ""},
        {"mailto:dev@acme.com", "mailto", std::nullopt, "dev@acme.com", "dev@acme.com", "com"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = URL::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->lastPathComponent(), c.last);
        EXPECT_EQ(url->pathExtension(), c.extension);
    }
}

// Rejected inputs: empty text, a space anywhere (including at the start), a newline, tab or DEL, a
// port that is not digits, a port of 70000 (above 65535), and an IPv6 bracket that is never
// closed.
TEST(URLTest, RejectsSpacesControlsAndBadAuthorities) {
    for (const char* bad : {"", "https://acme.com/a b", " https://acme.com", "https://acme.com/\n", "a\tb",
                            "https://acme.com:port/", "https://acme.com:70000/", "http://[::1/x", "\x7f"})
        EXPECT_FALSE(URL::parse(bad).has_value()) << bad;
}

TEST(URLTest, EncodesWhatTheWireCannotCarry) {
    const auto url = URL::parse("https://acme.com/caf\u00e9/a%20b/100%/{x}");
    ASSERT_TRUE(url);
    // The non-ASCII character is escaped as its two UTF-8 bytes, C3 A9. The existing "%20" is kept
    // as it is. A "%" with no two hex digits after it becomes "%25", and braces are escaped too.
    EXPECT_EQ(url->encodedString(), "https://acme.com/caf%C3%A9/a%20b/100%25/%7Bx%7D");
    // fileURL escapes the space and the '#', so the '#' stays part of the file name instead of
    // starting a fragment.
    EXPECT_EQ(URL::fileURL("/tmp/a b#c.xml").absoluteString, "file:///tmp/a%20b%23c.xml");
    // Parsing the fileURL text again decodes the path back to the original file name.
    EXPECT_EQ(URL::parse(URL::fileURL("/tmp/a b#c.xml").absoluteString)->path(), "/tmp/a b#c.xml");
}

} // namespace
