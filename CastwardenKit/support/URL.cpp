// URL splitting, decoding and the wire form of a URL text.
#include "CastwardenKit/support/URL.h"

#include "CastwardenKit/support/Text.h"

namespace CastwardenKit {

namespace {

bool isAlpha(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The unreserved set of RFC 3986; these are the only bytes besides "/" that percentEncodedPath
// leaves as they are.
bool isUnreserved(char ch) {
    return isAlpha(ch) || isDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

// Unreserved bytes plus the general and sub-delimiters. "%" is not in this set, so encodedString
// decides about it separately, by whether a valid escape follows it.
bool isAllowedInURL(char ch) {
    if (isUnreserved(ch))
        return true;
    switch (ch) {
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// The scheme must start with a letter and go on with letters, digits, "+", "-" or ".": "svn+ssh"
// passes, while "1http" and "" fail. On failure, parse keeps the whole text for the path instead
// of splitting off a scheme.
bool isValidScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text[0]))
        return false;
    for (const char ch : text) {
        if (!isAlpha(ch) && !isDigit(ch) && ch != '+' && ch != '-' && ch != '.')
            return false;
    }
    return true;
}

// Parses "userinfo@host:port" into `url`; false when the port or the brackets are malformed.
bool parseAuthority(std::string_view authority, URL& url) {
    // The last "@" ends the user info, so an unencoded "@" in the password stays there:
    // "a:b@c@host" gives user "a", password "b@c" and host "host".
    const std::size_t at = authority.rfind('@');
    std::string_view hostPort = authority;
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        // Only the first ":" separates user from password; any later colons belong to the
        // password.
        const std::size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos) {
            url.user = std::string(userInfo);
        } else {
            url.user = std::string(userInfo.substr(0, colon));
            url.password = std::string(userInfo.substr(colon + 1));
        }
    }
    std::string_view host = hostPort;
    std::string_view port;
    bool hasPort = false;
    // A bracketed host runs up to the first "]" and is stored without the brackets. Anything after
    // it must be ":" and a port, so "[::1]x" is refused.
    if (!hostPort.empty() && hostPort[0] == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        host = hostPort.substr(1, close - 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            hasPort = true;
            port = rest.substr(1);
        }
    } else {
        // Without a leading "[", any bracket refuses the text. The last ":" starts the port, so
        // "host:8080" gives host "host" and port 8080.
        if (hostPort.find_first_of("[]") != std::string_view::npos)
            return false;
        const std::size_t colon = hostPort.rfind(':');
        if (colon != std::string_view::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
            hasPort = true;
        }
    }
    // An empty port, as in "host:", is accepted and leaves port unset. At most five digits keeps
    // value within int before the range check: "99999" reaches the check and fails, while "123456"
    // fails on length.
    if (hasPort && !port.empty()) {
        if (port.size() > 5)
            return false;
        int value = 0;
        for (const char ch : port) {
            if (!isDigit(ch))
                return false;
            value = value * 10 + (ch - '0');
        }
        if (value > 65535)
            return false;
        url.port = value;
    }
    if (!host.empty())
        url.host = std::string(host);
    return true;
}

} // namespace

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Any byte at or below space, or DEL, refuses the text; bytes above 0x7F pass and are kept
    // raw.
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x20 || byte == 0x7F)
            return std::nullopt;
    }

    URL url;
    url.absoluteString = std::string(text);
    std::string_view rest = text;

    // A scheme is taken only when ":" comes before any "/", "?" or "#" and the text before it is
    // well formed, so "a/b:c" has no scheme and stays whole.
    const std::size_t schemeEnd = rest.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':' &&
        isValidScheme(rest.substr(0, schemeEnd))) {
        url.scheme = std::string(rest.substr(0, schemeEnd));
        rest.remove_prefix(schemeEnd + 1);
    }

    // The fragment is cut off before the query, so a "?" inside the fragment stays in it: "x#a?b"
    // has fragment "a?b" and no query.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    // Only a "//" introduces an authority, which runs to the next "/". The path starts at that
    // "/", or is empty when there is none.
    if (Text::startsWith(rest, "//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        if (!parseAuthority(authority, url))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // Brackets are allowed only around a host, so one left in the path refuses the text.
    if (rest.find_first_of("[]") != std::string_view::npos)
        return std::nullopt;
    url.percentEncodedPath = std::string(rest);
    return url;
}

URL URL::fileURL(std::string_view absolutePath) {
    std::string path(absolutePath);
    if (path.empty() || path[0] != '/')
        path.insert(path.begin(), '/');
    URL url;
    url.scheme = "file";
    url.percentEncodedPath = CastwardenKit::percentEncodedPath(path);
    url.absoluteString = "file://" + url.percentEncodedPath;
    return url;
}

std::string URL::lowercasedScheme() const {
    return scheme ? Text::asciiLowercased(*scheme) : std::string();
}

bool URL::isHTTP() const {
    const std::string lower = lowercasedScheme();
    return lower == "http" || lower == "https";
}

std::string URL::path() const {
    // Decoding comes before trimming, so an encoded "%2F" at the end is trimmed too; "/a/b//"
    // gives "/a/b".
    std::string decoded = percentDecoded(percentEncodedPath);
    while (decoded.size() > 1 && decoded.back() == '/')
        decoded.pop_back();
    return decoded;
}

std::vector<std::string> URL::pathComponents() const {
    const std::string decoded = percentDecoded(percentEncodedPath);
    std::vector<std::string> components;
    if (!decoded.empty() && decoded[0] == '/')
        components.emplace_back("/");
    std::size_t start = 0;
    // Using <= lets the final segment, which has no "/" after it, be taken. Empty segments from
    // "//" or a trailing "/" are skipped, so "/a//b/" gives "/", "a", "b".
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('/', start);
        if (end == std::string::npos)
            end = decoded.size();
        if (end > start)
            components.emplace_back(decoded.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string URL::lastPathComponent() const {
    const std::vector<std::string> components = pathComponents();
    return components.empty() ? std::string() : components.back();
}

std::string URL::pathExtension() const {
    const std::string last = lastPathComponent();
    const std::size_t dot = last.rfind('.');
    // ".profile" and "a." give no extension, while "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size() || last == "/")
        return std::string();
    return last.substr(dot + 1);
}

std::string URL::lastPathComponentDeletingExtension() const {
    const std::string last = lastPathComponent();
    const std::string extension = pathExtension();
    if (extension.empty())
        return last;
    // Drops the extension and its dot: "a.tar.gz" gives "a.tar".
    return last.substr(0, last.size() - extension.size() - 1);
}

std::string URL::encodedString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string& text = absoluteString;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // A "%" followed by two hex digits is an existing escape and is copied as it is, so text
        // that is already encoded is not encoded twice; a lone "%" becomes "%25".
        if (ch == '%' && i + 2 < text.size() && Text::hexDigitValue(text[i + 1]) >= 0 &&
            Text::hexDigitValue(text[i + 2]) >= 0) {
            out += ch;
            continue;
        }
        if (ch != '%' && isAllowedInURL(ch)) {
            out += ch;
            continue;
        }
        // Every other byte becomes %XX with upper-case digits, each byte of a multi-byte character
        // separately: "é" in UTF-8 becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(ch);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

bool URL::isLocalFileURL() const {
    // The host is decoded and lower-cased before the comparison, so "LOCALHOST" and "%6Cocalhost"
    // both count as local.
    return isFileURL() && (!host || Text::asciiLowercased(percentDecoded(*host)) == "localhost");
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each valid escape turns into one byte, "%41" into "A", and the two digits are skipped.
        // UTF-8 is checked only on the whole result, so escapes that together form one multi-byte
        // character decode correctly.
        if (text[i] == '%' && i + 2 < text.size() && Text::hexDigitValue(text[i + 1]) >= 0 &&
            Text::hexDigitValue(text[i + 2]) >= 0) {
            out +=
                static_cast<char>(Text::hexDigitValue(text[i + 1]) * 16 + Text::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return Text::sanitizedUTF8(out);
}

std::string percentEncodedPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Unlike encodedString, "%" itself is escaped here, so the input is treated as raw text:
        // "100%" becomes "100%25".
        if (isUnreserved(ch) || ch == '/') {
            out += ch;
        } else {
            const auto byte = static_cast<unsigned char>(ch);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace CastwardenKit
