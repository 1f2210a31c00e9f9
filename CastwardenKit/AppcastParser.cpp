// Appcast parsing on expat: channel fields, releases, deltas and each item's own source text.
#include "CastwardenKit/AppcastParser.h"

#include "CastwardenKit/FeedDate.h"
#include "CastwardenKit/support/Text.h"
#include "CastwardenKit/support/XMLEncoding.h"

#include <expat.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace CastwardenKit {

AppcastParserError::AppcastParserError(Kind kind, std::string parserDescription)
    : m_kind(kind), m_parserDescription(std::move(parserDescription)) {
    m_description = kind == Kind::xmlParseError ? "XML parsing failed: " + m_parserDescription
                                                : "The feed does not contain a valid RSS channel.";
}

AppcastParserError AppcastParserError::xmlParseError(std::string parserDescription) {
    return AppcastParserError(Kind::xmlParseError, std::move(parserDescription));
}

AppcastParserError AppcastParserError::emptyFeed() {
    return AppcastParserError(Kind::emptyFeed, {});
}

namespace {

// Host and path of the legacy namespace URI, and the project's domain.
constexpr std::string_view legacyNamespaceMarker = "andymatuschak.org/xml-namespaces/sparkle";
constexpr std::string_view projectNamespaceMarker = "sparkle-project.org";

// Bounds against hostile documents; real appcasts stay far below both.
constexpr std::size_t maximumDepth = 10000;
constexpr std::size_t maximumItems = 100000;
// The smallest part of the document handed to expat at once.
constexpr std::size_t minimumPart = std::size_t(1) << 20;

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Unicode lower-casing, with a fast path for the ASCII names nearly every document uses.
void lowercaseInto(std::string_view text, std::string& out) {
    if (isASCII(text)) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    } else {
        out = Text::lowercased(text);
    }
}

std::string lowercase(std::string_view text) {
    std::string out;
    lowercaseInto(text, out);
    return out;
}

bool containsSparkleMarker(std::string_view uri) {
    const std::string lowered = lowercase(uri);
    return lowered.find(legacyNamespaceMarker) != std::string::npos ||
           lowered.find(projectNamespaceMarker) != std::string::npos;
}

// An attribute of the element being started, as views into expat's storage: valid only until the
// start handler returns.
struct Attribute {
    std::string_view name;
    std::string_view value;
    // The part after the name's last ":", or the whole name.
    std::string_view local;
    bool hasColon = false;
    bool asciiName = true;
};

using Attributes = std::vector<Attribute>;

bool equalsLowercaseASCII(std::string_view text, std::string_view lowered) {
    if (text.size() != lowered.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowered[i])
            return false;
    }
    return true;
}

// The value of the first attribute whose name, or the part after its last ":", equals `wantedLower`
// in any letter case; the attribute's own namespace plays no part. `wantedLower` is lower-case ASCII.
std::optional<std::string_view> sparkleAttribute(std::string_view wantedLower, const Attributes& attributes) {
    std::string loweredKey;
    for (const Attribute& attribute : attributes) {
        if (attribute.asciiName) {
            if (equalsLowercaseASCII(attribute.name, wantedLower) ||
                (attribute.hasColon && equalsLowercaseASCII(attribute.local, wantedLower)))
                return attribute.value;
            continue;
        }
        // Unicode case mapping can turn a non-ASCII letter into an ASCII one.
        lowercaseInto(attribute.name, loweredKey);
        const std::string_view key = loweredKey;
        if (equalsLowercaseASCII(key, wantedLower))
            return attribute.value;
        const auto colon = key.rfind(':');
        if (colon != std::string_view::npos && equalsLowercaseASCII(key.substr(colon + 1), wantedLower))
            return attribute.value;
    }
    return std::nullopt;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return std::string(*text);
}

bool isASCIISpace(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// What one pass over the document's bytes tells before the parse: whether they are valid UTF-8, and how many
// item start tags they seem to hold, to size the array of releases.
struct DocumentScan {
    bool isUTF8 = true;
    std::size_t itemTags = 0;
};

// Valid UTF-8 exactly when every maximal run of non-ASCII bytes is, since no ASCII byte can sit inside a
// multi-byte sequence. The bulk of a document, ASCII without "<", is skipped a word at a time. Item tags are
// counted by their "<item" alone, so the count errs upward at worst.
DocumentScan scanDocument(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    constexpr std::uint64_t openingBrackets = ones * static_cast<unsigned char>('<');
    DocumentScan scan;
    const char* cursor = text.data();
    const char* const end = cursor + text.size();
    while (cursor < end) {
        if constexpr (std::endian::native == std::endian::little) {
            if (end - cursor >= 8) {
                std::uint64_t word;
                std::memcpy(&word, cursor, 8);
                const std::uint64_t brackets = word ^ openingBrackets;
                // The first byte flagged is the first "<" or non-ASCII byte of the word; flags after it
                // may be false, which only costs a closer look.
                const std::uint64_t flagged = (((brackets - ones) & ~brackets) | word) & highBits;
                if (flagged == 0) {
                    cursor += 8;
                    continue;
                }
                cursor += std::countr_zero(flagged) / 8;
            }
        }
        const auto byte = static_cast<unsigned char>(*cursor);
        if (byte == '<') {
            ++cursor;
            if (end - cursor >= 4 && cursor[0] == 'i' && cursor[1] == 't' && cursor[2] == 'e' &&
                cursor[3] == 'm' && scan.itemTags < maximumItems) {
                ++scan.itemTags;
                cursor += 4;
            }
        } else if (byte >= 0x80) {
            const char* run = cursor;
            while (cursor < end && static_cast<unsigned char>(*cursor) >= 0x80)
                ++cursor;
            if (scan.isUTF8 &&
                !Text::isValidUTF8(std::string_view(run, static_cast<std::size_t>(cursor - run))))
                scan.isUTF8 = false;
        } else {
            ++cursor;
        }
    }
    return scan;
}

const std::string_view* exactAttribute(std::string_view name, const Attributes& attributes) {
    for (const Attribute& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    if (!Text::parseInt64(text, value))
        return std::nullopt;
    return value;
}

// The element names the rules look at, each the lower-cased local name.
enum class ElementName {
    other,
    channel,
    item,
    title,
    link,
    description,
    language,
    pubdate,
    enclosure,
    deltas,
    criticalupdate,
    informationalupdate,
    version,
    shortversionstring,
    releasenoteslink,
    fullreleasenoteslink,
    minimumsystemversion,
    maximumsystemversion,
    minimumautoupdateversion,
    os,
    phasedrolloutinterval,
};

// The rule an element name falls under; `name` is ASCII in any letter case, or already lower-cased.
ElementName lookUpElementName(std::string_view name) {
    const auto is = [name](std::string_view text) { return equalsLowercaseASCII(name, text); };
    switch (name.size()) {
    case 2:
        return is("os") ? ElementName::os : ElementName::other;
    case 4:
        return is("item") ? ElementName::item : is("link") ? ElementName::link : ElementName::other;
    case 5:
        return is("title") ? ElementName::title : ElementName::other;
    case 6:
        return is("deltas") ? ElementName::deltas : ElementName::other;
    case 7:
        return is("channel")   ? ElementName::channel
               : is("pubdate") ? ElementName::pubdate
               : is("version") ? ElementName::version
                               : ElementName::other;
    case 8:
        return is("language") ? ElementName::language : ElementName::other;
    case 9:
        return is("enclosure") ? ElementName::enclosure : ElementName::other;
    case 11:
        return is("description") ? ElementName::description : ElementName::other;
    case 14:
        return is("criticalupdate") ? ElementName::criticalupdate : ElementName::other;
    case 16:
        return is("releasenoteslink") ? ElementName::releasenoteslink : ElementName::other;
    case 18:
        return is("shortversionstring") ? ElementName::shortversionstring : ElementName::other;
    case 19:
        return is("informationalupdate") ? ElementName::informationalupdate : ElementName::other;
    case 20:
        return is("minimumsystemversion")   ? ElementName::minimumsystemversion
               : is("maximumsystemversion") ? ElementName::maximumsystemversion
               : is("fullreleasenoteslink") ? ElementName::fullreleasenoteslink
                                            : ElementName::other;
    case 21:
        return is("phasedrolloutinterval") ? ElementName::phasedrolloutinterval : ElementName::other;
    case 24:
        return is("minimumautoupdateversion") ? ElementName::minimumautoupdateversion : ElementName::other;
    default:
        return ElementName::other;
    }
}

// What the end handlers read from the attributes of the element most recently started, taken while
// expat's attribute strings are still there.
enum class FormatHint { none, markdown, plainText };

// Where an item's text lies in the document's bytes; empty when it has none of its own.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t size = 0;
};

// The state machine that collects channel fields and releases while expat reads the document.
class ParserDelegate {
public:
    // `source`, when not empty, holds the same bytes as `document`: texts that stand in the document as
    // written become slices of it instead of copies.
    ParserDelegate(std::string_view document, SharedText source, std::size_t itemTags)
        : m_document(document), m_source(std::move(source)), m_itemTags(itemTags) {
        m_scopes[""];
        m_scopes["xml"].push_back(Binding{true, false});
    }

    // Runs expat over the whole document; throws xmlParseError when it stops with an error.
    void run() {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
            XML_ParserCreate(nullptr), XML_ParserFree);
        if (!parser)
            throw AppcastParserError::xmlParseError("out of memory");
        m_parser = parser.get();
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ParserDelegate::startElement, &ParserDelegate::endElement);
        // CDATA content arrives through the character handler like any other text; expat hands it
        // over already as UTF-8, whatever the document's encoding.
        XML_SetCharacterDataHandler(m_parser, &ParserDelegate::characters);
        XML_SetUnknownEncodingHandler(m_parser, &declaredEncoding, nullptr);
        // No external entity handler and no parameter-entity parsing: nothing outside the bytes is read.
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);

        // Releases are large records: sizing the array from the count of item tags up front spares moving
        // every one of them each time it would grow.
        items.reserve(m_itemTags);
        itemRanges.reserve(m_itemTags);
        // Expat copies what it is given into a buffer of its own, so the document goes in by parts to keep
        // that buffer small. The parts grow with what has been read, so a token spanning many of them
        // (which expat scans again with each part) is scanned a bounded number of times.
        std::size_t offset = 0;
        XML_Status status = XML_STATUS_OK;
        do {
            const std::size_t part = std::clamp<std::size_t>(offset / 8, minimumPart, INT_MAX / 2);
            const std::size_t chunk = std::min<std::size_t>(m_document.size() - offset, part);
            const bool last = offset + chunk == m_document.size();
            status = XML_Parse(m_parser, m_document.data() + offset, static_cast<int>(chunk), last);
            offset += chunk;
        } while (status == XML_STATUS_OK && offset < m_document.size());

        if (status != XML_STATUS_OK) {
            if (!m_abortReason.empty())
                throw AppcastParserError::xmlParseError(m_abortReason);
            const XML_Error code = XML_GetErrorCode(m_parser);
            const char* text = XML_ErrorString(code);
            throw AppcastParserError::xmlParseError(
                std::string(text ? text : "unknown error") + " (line " +
                std::to_string(XML_GetCurrentLineNumber(m_parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(m_parser) + 1) + ")");
        }
        // The open item is built in place at the end of `items`; only finished ones are kept.
        if (m_inItem)
            items.pop_back();
        m_parser = nullptr;
    }

    std::string channelTitle;
    std::optional<std::string> channelLink;
    std::optional<std::string> channelDescription;
    std::optional<std::string> channelLanguage;
    std::vector<SparkleRelease> items;
    // The source bytes of each finished item, in the order of `items`.
    std::vector<ByteRange> itemRanges;

private:
    struct Binding {
        bool hasURI = false;
        bool sparkleURI = false;
    };

    struct Name {
        std::string_view prefix;
        std::string_view local;
        bool hasPrefix = false;
    };

    static Name split(std::string_view qualifiedName) {
        const auto colon = qualifiedName.find(':');
        if (colon == std::string_view::npos)
            return {{}, qualifiedName, false};
        return {qualifiedName.substr(0, colon), qualifiedName.substr(colon + 1), true};
    }

    // The local name lower-cased and looked up among the names the rules know.
    ElementName classify(std::string_view local) {
        if (!isASCII(local)) {
            lowercaseInto(local, m_nameBuffer);
            local = m_nameBuffer;
        }
        return lookUpElementName(local);
    }

    // Either the element's namespace URI names Sparkle, or its prefix is one known to. Elements come
    // with a prefix or two, so the last answer for each form of name is kept until a declaration
    // starts or ends.
    bool isSparkleNamespace(const Name& name) {
        SparkleAnswer& answer = name.hasPrefix ? m_prefixedAnswer : m_unprefixedAnswer;
        if (answer.generation != m_scopesGeneration || answer.prefix != name.prefix) {
            answer.generation = m_scopesGeneration;
            answer.prefix.assign(name.prefix);
            answer.sparkle = lookUpSparkleNamespace(name);
        }
        return answer.sparkle;
    }

    bool lookUpSparkleNamespace(const Name& name) const {
        const auto scope = m_scopes.find(name.prefix);
        if (scope != m_scopes.end() && !scope->second.empty()) {
            const Binding& binding = scope->second.back();
            if (binding.hasURI && binding.sparkleURI)
                return true;
        }
        return name.hasPrefix && m_sparklePrefixes.find(name.prefix) != m_sparklePrefixes.end();
    }

    void abort(std::string reason) {
        m_abortReason = std::move(reason);
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void XMLCALL startElement(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<ParserDelegate*>(self)->didStartElement(name, attributes);
    }
    static void XMLCALL endElement(void* self, const XML_Char* name) {
        static_cast<ParserDelegate*>(self)->didEndElement(name);
    }
    static void XMLCALL characters(void* self, const XML_Char* text, int length) {
        auto* delegate = static_cast<ParserDelegate*>(self);
        // Text outside every item and channel is emptied unread at the next tag.
        if (delegate->m_inItem || delegate->m_inChannel)
            delegate->addText(std::string_view(text, static_cast<std::size_t>(length)));
    }

    // Collects the text met since the last tag. While it is one run of the document's bytes as written (no
    // entity, character reference or line-end translation in it, no CDATA bound inside it) it is only
    // followed there, not copied. Every reader trims it, so white space before the run is left out, and so
    // is white space apart from the run after it until something else follows.
    void addText(std::string_view piece) {
        if (m_textPlace == TextPlace::copied || m_source.empty()) {
            m_currentText.append(piece);
            return;
        }
        const XML_Index index = XML_GetCurrentByteIndex(m_parser);
        const auto begin = static_cast<std::size_t>(index);
        // Text expat hands over from its copy of the input, where the current event starts, is the
        // document's bytes there; anything else (a translated line end, an entity's text) is compared.
        int contextOffset = 0;
        int contextSize = 0;
        const char* context = XML_GetInputContext(m_parser, &contextOffset, &contextSize);
        const bool fromInput = context && piece.data() == context + contextOffset &&
                               piece.size() <= static_cast<std::size_t>(contextSize - contextOffset);
        const bool asWritten =
            index >= 0 && begin <= m_document.size() && piece.size() <= m_document.size() - begin &&
            (fromInput ||
             (piece.size() == 1 ? m_document[begin] == piece[0]
                                : std::memcmp(m_document.data() + begin, piece.data(), piece.size()) == 0));
        if (!asWritten) {
            keepTextApart();
            m_currentText.append(piece);
            m_textPlace = TextPlace::copied;
        } else if (m_textPlace == TextPlace::none) {
            if (!isASCIISpace(piece)) {
                m_textPlace = TextPlace::inDocument;
                m_textBegin = begin;
                m_textEnd = begin + piece.size();
            }
        } else if (begin == m_textEnd) {
            m_textEnd += piece.size();
            if (m_textKeptApart)
                m_currentText.append(piece);
        } else {
            keepTextApart();
            m_currentText.append(piece);
            if (!isASCIISpace(piece))
                m_textPlace = TextPlace::copied;
        }
    }

    // From here on the text is also collected in `m_currentText`, starting with the run so far.
    void keepTextApart() {
        if (m_textPlace == TextPlace::inDocument && !m_textKeptApart)
            m_currentText.assign(m_document.substr(m_textBegin, m_textEnd - m_textBegin));
        m_textKeptApart = true;
    }

    // The text met since the last tag, untrimmed up to the white space left out.
    std::string_view currentText() const {
        if (m_textPlace == TextPlace::inDocument && !m_textKeptApart)
            return m_document.substr(m_textBegin, m_textEnd - m_textBegin);
        return m_currentText;
    }

    void clearText() {
        m_currentText.clear();
        m_textPlace = TextPlace::none;
        m_textKeptApart = false;
    }

    // The text met since the last tag, trimmed: a slice of the document where it stands there as written.
    SharedText trimmedText() {
        const std::string_view text = Text::trimmedView(currentText(), m_trimmedBuffer);
        if (text.empty())
            return SharedText();
        if (m_textPlace == TextPlace::inDocument) {
            const std::string_view run = m_document.substr(m_textBegin, m_textEnd - m_textBegin);
            const std::string_view inRun = m_textKeptApart ? Text::trimmedView(run, m_runBuffer) : text;
            if (inRun.data() >= run.data() && inRun.data() + inRun.size() <= run.data() + run.size() &&
                inRun == text)
                return m_source.slice(static_cast<std::size_t>(inRun.data() - m_document.data()),
                                      inRun.size());
        }
        return SharedText(std::string(text));
    }

    // An attribute value of the element being started, as a slice of its start tag's bytes when it
    // stands there as written.
    SharedText attributeText(std::string_view value) const {
        if (value.empty())
            return SharedText();
        if (!m_source.empty() && m_tagBegin < m_document.size()) {
            const std::string_view tag = m_document.substr(m_tagBegin, m_tagSize);
            const std::size_t hit = tag.find(value);
            if (hit != std::string_view::npos)
                return m_source.slice(m_tagBegin + hit, value.size());
        }
        return SharedText(std::string(value));
    }

    std::optional<SharedText> attributeText(std::optional<std::string_view> value) const {
        if (!value)
            return std::nullopt;
        return attributeText(*value);
    }

    static bool isDeclaration(std::string_view key) {
        return key.starts_with("xmlns") && (key.size() == 5 || key[5] == ':');
    }

    // Declarations of one element, reported before the element itself; undone at its end tag.
    void declareNamespaces(const XML_Char** attributes) {
        m_declarationMarks.push_back(m_declaredPrefixes.size());
        for (const XML_Char** pair = attributes; *pair; pair += 2) {
            const std::string_view key = pair[0];
            if (!isDeclaration(key))
                continue;
            const std::string_view prefix = key.size() == 5 ? std::string_view() : key.substr(6);
            const std::string_view uri = pair[1];
            const bool sparkle = containsSparkleMarker(uri);
            if (sparkle)
                m_sparklePrefixes.emplace(prefix);
            auto scope = m_scopes.find(prefix);
            if (scope == m_scopes.end())
                scope = m_scopes.emplace(std::string(prefix), std::vector<Binding>()).first;
            scope->second.push_back(Binding{!uri.empty(), sparkle});
            m_declaredPrefixes.emplace_back(prefix);
            ++m_scopesGeneration;
        }
    }

    void undeclareNamespaces() {
        if (m_declarationMarks.empty())
            return;
        const std::size_t mark = m_declarationMarks.back();
        m_declarationMarks.pop_back();
        if (mark == m_declaredPrefixes.size())
            return;
        for (std::size_t i = mark; i < m_declaredPrefixes.size(); ++i) {
            auto scope = m_scopes.find(m_declaredPrefixes[i]);
            if (scope != m_scopes.end() && !scope->second.empty())
                scope->second.pop_back();
        }
        m_declaredPrefixes.resize(mark);
        ++m_scopesGeneration;
    }

    // The non-declaration attributes in document order, reusing the array's storage.
    void storeAttributes(const XML_Char** attributes) {
        m_currentAttributes.clear();
        for (const XML_Char** pair = attributes; *pair; pair += 2) {
            const std::string_view key = pair[0];
            if (isDeclaration(key))
                continue;
            Attribute& attribute = m_currentAttributes.emplace_back();
            attribute.name = key;
            attribute.value = pair[1];
            attribute.asciiName = isASCII(key);
            const auto colon = key.rfind(':');
            attribute.hasColon = colon != std::string_view::npos;
            attribute.local = attribute.hasColon ? key.substr(colon + 1) : key;
        }
        m_formatHint = FormatHint::none;
        m_languageScore = 3;
        if (m_currentAttributes.empty())
            return;
        if (auto format = sparkleAttribute("format", m_currentAttributes)) {
            const std::string lowered = lowercase(*format);
            if (lowered == "markdown")
                m_formatHint = FormatHint::markdown;
            else if (lowered == "plain-text" || lowered == "plaintext")
                m_formatHint = FormatHint::plainText;
        }
        // The score a release-notes link ending next would have: unlabelled beats English beats any
        // other language.
        const std::string_view* tag = exactAttribute("xml:lang", m_currentAttributes);
        if (!tag)
            tag = exactAttribute("lang", m_currentAttributes);
        const std::string language = tag ? lowercase(*tag) : std::string();
        if (language.empty())
            m_languageScore = 3;
        else if (language == "en" || Text::startsWith(language, "en-") || Text::startsWith(language, "en_"))
            m_languageScore = 2;
        else
            m_languageScore = 1;
    }

    void didStartElement(const XML_Char* qualifiedName, const XML_Char** attributes) {
        if (!m_abortReason.empty())
            return;
        if (m_declarationMarks.size() >= maximumDepth) {
            abort("elements nested deeper than " + std::to_string(maximumDepth) + " levels");
            return;
        }
        declareNamespaces(attributes);
        storeAttributes(attributes);
        clearText();
        const XML_Index tagBegin = XML_GetCurrentByteIndex(m_parser);
        m_tagBegin = tagBegin < 0 ? SIZE_MAX : static_cast<std::size_t>(tagBegin);
        m_tagSize = static_cast<std::size_t>(std::max(XML_GetCurrentByteCount(m_parser), 0));

        const Name name = split(qualifiedName);
        const ElementName element = classify(name.local);
        if (element == ElementName::other)
            return;

        if (element == ElementName::channel && !isSparkleNamespace(name)) {
            m_inChannel = true;
            return;
        }
        if (element == ElementName::item && !isSparkleNamespace(name)) {
            if (m_itemCounter >= static_cast<std::int64_t>(maximumItems)) {
                abort("more than " + std::to_string(maximumItems) + " items");
                return;
            }
            // An item still open is discarded.
            if (m_inItem)
                items.pop_back();
            m_inItem = true;
            ++m_itemCounter;
            m_releaseNotesLinkScore = -1;
            items.emplace_back();
            m_currentItemStart = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(m_parser));
            return;
        }
        if (!m_inItem)
            return;
        SparkleRelease& item = items.back();

        switch (element) {
        case ElementName::deltas:
            if (isSparkleNamespace(name))
                m_inDeltas = true;
            break;
        case ElementName::criticalupdate:
            if (isSparkleNamespace(name)) {
                item.isCriticalUpdate = true;
                if (auto version = sparkleAttribute("version", m_currentAttributes))
                    item.criticalUpdateBelowVersion = std::string(*version);
            }
            break;
        case ElementName::informationalupdate:
            if (isSparkleNamespace(name))
                item.isInformationalUpdate = true;
            break;
        case ElementName::enclosure:
            readEnclosure(item);
            break;
        default:
            break;
        }
    }

    void readEnclosure(SparkleRelease& item) {
        const Attributes& attributes = m_currentAttributes;
        const std::string_view* url = exactAttribute("url", attributes);
        std::optional<std::int64_t> length;
        if (const std::string_view* lengthText = exactAttribute("length", attributes))
            length = decimal(Text::trimmedWhitespace(*lengthText));
        auto edSignature = attributeText(sparkleAttribute("edsignature", attributes));
        auto dsaSignature = attributeText(sparkleAttribute("dsasignature", attributes));

        if (m_inDeltas) {
            auto from = sparkleAttribute("deltafrom", attributes);
            if (!from)
                from = sparkleAttribute("deltafromsparkleexecutablesize", attributes);
            item.deltas.push_back(SparkleDelta{from ? std::string(*from) : std::string("?"),
                                               url ? attributeText(*url) : SharedText(), length,
                                               std::move(edSignature), std::move(dsaSignature)});
            return;
        }
        const std::string_view* type = exactAttribute("type", attributes);
        item.enclosure =
            SparkleEnclosure{url ? attributeText(*url) : SharedText(),
                             length,
                             type ? std::optional<SharedText>(attributeText(*type)) : std::nullopt,
                             std::move(edSignature),
                             std::move(dsaSignature),
                             owned(sparkleAttribute("version", attributes)),
                             owned(sparkleAttribute("shortversionstring", attributes)),
                             owned(sparkleAttribute("os", attributes))};
    }

    void didEndElement(const XML_Char* qualifiedName) {
        if (!m_abortReason.empty())
            return;
        const Name name = split(qualifiedName);
        const ElementName element = classify(name.local);

        if (element == ElementName::other) {
            // Matches no rule.
        } else if (element == ElementName::item && !isSparkleNamespace(name)) {
            finishItem();
        } else if (element == ElementName::channel && !isSparkleNamespace(name)) {
            m_inChannel = false;
        } else if (m_inItem) {
            applyItemElement(items.back(), element, isSparkleNamespace(name));
        } else if (m_inChannel) {
            applyChannelElement(element);
        }
        clearText();
        undeclareNamespaces();
    }

    void finishItem() {
        if (m_inItem) {
            SparkleRelease& item = items.back();
            std::string suffix;
            if (auto build = item.effectiveBuildVersion())
                suffix = std::move(*build);
            else if (auto shortVersion = item.effectiveShortVersion())
                suffix = std::move(*shortVersion);
            else
                suffix = item.title;
            item.id = std::to_string(m_itemCounter) + "-" + suffix;
            itemRanges.push_back(itemRange(
                m_currentItemStart, static_cast<std::uint64_t>(XML_GetCurrentByteIndex(m_parser)) +
                                        static_cast<std::uint64_t>(XML_GetCurrentByteCount(m_parser))));
        }
        m_inItem = false;
        m_inDeltas = false;
    }

    // The item's own bytes, from its start tag through its end tag. Tags that came out of an entity's
    // replacement text have no bytes of their own: an empty range then.
    ByteRange itemRange(std::uint64_t begin, std::uint64_t end) const {
        if (begin >= end || end > m_document.size() || m_document[begin] != '<' || m_document[end - 1] != '>')
            return {};
        return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)};
    }

    void applyItemElement(SparkleRelease& item, ElementName element, bool sparkle) {
        const std::string_view text = Text::trimmedView(currentText(), m_trimmedBuffer);
        if (sparkle) {
            std::optional<std::string>* field = nullptr;
            RareValue<std::string>* rareField = nullptr;
            switch (element) {
            case ElementName::deltas:
                m_inDeltas = false;
                return;
            case ElementName::phasedrolloutinterval:
                if (auto value = decimal(text))
                    item.phasedRolloutInterval = *value;
                return;
            case ElementName::releasenoteslink:
                if (!text.empty())
                    chooseReleaseNotesLink(item);
                return;
            case ElementName::version:
                field = &item.version;
                break;
            case ElementName::shortversionstring:
                field = &item.shortVersionString;
                break;
            case ElementName::fullreleasenoteslink:
                if (!text.empty())
                    item.fullReleaseNotesLink = trimmedText();
                return;
            case ElementName::minimumsystemversion:
                field = &item.minimumSystemVersion;
                break;
            case ElementName::maximumsystemversion:
                rareField = &item.maximumSystemVersion;
                break;
            case ElementName::minimumautoupdateversion:
                rareField = &item.minimumAutoupdateVersion;
                break;
            case ElementName::channel:
                rareField = &item.channel;
                break;
            case ElementName::os:
                rareField = &item.os;
                break;
            default:
                return;
            }
            if (text.empty())
                return;
            if (field)
                *field = std::string(text);
            else
                *rareField = std::string(text);
            return;
        }
        switch (element) {
        case ElementName::title:
            item.title.assign(text);
            break;
        case ElementName::link:
            if (!text.empty())
                item.link = trimmedText();
            break;
        case ElementName::pubdate:
            if (!text.empty()) {
                item.pubDate = AppcastParser::parseRFC2822Date(text);
                item.pubDateRaw = trimmedText();
            }
            break;
        case ElementName::description:
            if (!text.empty()) {
                item.descriptionHTML = trimmedText();
                if (m_formatHint == FormatHint::markdown)
                    item.descriptionFormat = ReleaseNotesFormat::markdown;
                else if (m_formatHint == FormatHint::plainText)
                    item.descriptionFormat = ReleaseNotesFormat::plainText;
            }
            break;
        default:
            break;
        }
    }

    // Of links of equal score the last wins.
    void chooseReleaseNotesLink(SparkleRelease& item) {
        if (m_releaseNotesLinkScore <= m_languageScore) {
            m_releaseNotesLinkScore = m_languageScore;
            item.releaseNotesLink = trimmedText();
        }
    }

    void applyChannelElement(ElementName element) {
        if (element == ElementName::title) {
            if (channelTitle.empty())
                channelTitle = Text::trimmedView(currentText(), m_trimmedBuffer);
            return;
        }
        std::optional<std::string>* field = nullptr;
        if (element == ElementName::link)
            field = &channelLink;
        else if (element == ElementName::description)
            field = &channelDescription;
        else if (element == ElementName::language)
            field = &channelLanguage;
        if (!field || *field)
            return;
        const std::string_view text = Text::trimmedView(currentText(), m_trimmedBuffer);
        if (!text.empty())
            *field = std::string(text);
    }

    std::string_view m_document;
    SharedText m_source;
    std::size_t m_itemTags = 0;
    XML_Parser m_parser = nullptr;
    std::string m_abortReason;

    bool m_inChannel = false;
    // While set, the last of `items` is the release being built.
    bool m_inItem = false;
    bool m_inDeltas = false;
    std::uint64_t m_currentItemStart = 0;
    std::string m_currentText;
    std::string m_trimmedBuffer;
    std::string m_runBuffer;
    // Where the text stands in the document, while it is one run of it.
    enum class TextPlace { none, inDocument, copied };
    TextPlace m_textPlace = TextPlace::none;
    // Whether `m_currentText` holds the text, even while it is one run of the document.
    bool m_textKeptApart = false;
    std::size_t m_textBegin = 0;
    std::size_t m_textEnd = 0;
    // The bytes of the start tag being handled.
    std::size_t m_tagBegin = SIZE_MAX;
    std::size_t m_tagSize = 0;
    Attributes m_currentAttributes;
    FormatHint m_formatHint = FormatHint::none;
    std::int64_t m_languageScore = 3;
    std::set<std::string, std::less<>> m_sparklePrefixes{"sparkle"};
    std::int64_t m_releaseNotesLinkScore = -1;
    std::int64_t m_itemCounter = 0;

    // Our own namespace scopes: expat's namespace mode rejects an undeclared prefix, which real
    // appcasts use ("sparkle:" without a declaration) and which this parser must accept.
    std::map<std::string, std::vector<Binding>, std::less<>> m_scopes;
    // Every declaration in force, innermost last, and for each open element where its own begin.
    std::vector<std::string> m_declaredPrefixes;
    std::vector<std::size_t> m_declarationMarks;
    std::uint64_t m_scopesGeneration = 0;

    struct SparkleAnswer {
        std::uint64_t generation = UINT64_MAX;
        std::string prefix;
        bool sparkle = false;
    };
    SparkleAnswer m_unprefixedAnswer;
    SparkleAnswer m_prefixedAnswer;
    std::string m_nameBuffer;
};

// Each release's source text as a slice of the feed's document. Bytes read as Latin-1 grow by one byte
// for each byte above 0x7F, so there an offset moves by the number of such bytes before it.
void attachItemTexts(SparkleFeed& feed, const std::vector<ByteRange>& ranges, std::string_view bytes,
                     bool isUTF8) {
    std::size_t scanned = 0;
    std::size_t widened = 0;
    const auto documentOffset = [&](std::size_t offset) {
        if (isUTF8)
            return offset;
        for (; scanned < offset; ++scanned)
            widened += static_cast<unsigned char>(bytes[scanned]) >= 0x80;
        return offset + widened;
    };
    // Items finish in document order, so the offsets only grow.
    for (std::size_t i = 0; i < feed.items.size() && i < ranges.size(); ++i) {
        if (ranges[i].size == 0)
            continue;
        const std::size_t begin = documentOffset(ranges[i].begin);
        const std::size_t end = documentOffset(ranges[i].begin + ranges[i].size);
        feed.items[i].rawItemXML = feed.rawXML.slice(begin, end - begin);
    }
}

// `owner`, when given, keeps `bytes` alive and becomes the document's storage when they are UTF-8.
SparkleFeed parseBytes(std::string_view bytes, std::shared_ptr<const void> owner, std::string_view sourceURL,
                       std::optional<std::int64_t> httpStatusCode,
                       std::optional<std::int64_t> responseTimeMs) {
    const DocumentScan scan = scanDocument(bytes);
    const bool isUTF8 = scan.isUTF8;
    // UTF-8 bytes are the document as they are, so its one copy exists before the parse and the releases'
    // texts can be slices of it.
    SharedText document;
    if (isUTF8)
        document = owner ? SharedText(std::move(owner), bytes) : SharedText(std::string(bytes));

    ParserDelegate delegate(bytes, document, scan.itemTags);
    delegate.run();

    SparkleFeed feed;
    feed.channelTitle = Text::trimmed(delegate.channelTitle);
    feed.channelLink = std::move(delegate.channelLink);
    feed.channelDescription = std::move(delegate.channelDescription);
    feed.language = std::move(delegate.channelLanguage);
    feed.items = std::move(delegate.items);
    feed.rawXML = isUTF8 ? std::move(document) : SharedText(Text::latin1ToUTF8(bytes));
    attachItemTexts(feed, delegate.itemRanges, bytes, isUTF8);
    feed.httpStatusCode = httpStatusCode;
    feed.responseTimeMs = responseTimeMs;
    feed.byteCount = static_cast<std::int64_t>(bytes.size());
    feed.sourceURL = std::string(sourceURL);
    if (feed.channelTitle.empty() && feed.items.empty())
        throw AppcastParserError::emptyFeed();
    feed.fetchedAt = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return feed;
}

// Keeps the caller's bytes as the document rather than copying them.
template <typename Bytes>
SparkleFeed parseOwned(Bytes&& data, std::string_view sourceURL, std::optional<std::int64_t> httpStatusCode,
                       std::optional<std::int64_t> responseTimeMs) {
    auto owner = std::make_shared<const std::remove_cvref_t<Bytes>>(std::move(data));
    const std::string_view bytes(reinterpret_cast<const char*>(owner->data()), owner->size());
    return parseBytes(bytes, std::move(owner), sourceURL, httpStatusCode, responseTimeMs);
}

} // namespace

namespace AppcastParser {

SparkleFeed parse(std::span<const std::uint8_t> data, std::string_view sourceURL,
                  std::optional<std::int64_t> httpStatusCode, std::optional<std::int64_t> responseTimeMs) {
    return parseBytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), nullptr,
                      sourceURL, httpStatusCode, responseTimeMs);
}

SparkleFeed parse(std::string_view data, std::string_view sourceURL,
                  std::optional<std::int64_t> httpStatusCode, std::optional<std::int64_t> responseTimeMs) {
    return parseBytes(data, nullptr, sourceURL, httpStatusCode, responseTimeMs);
}

SparkleFeed parse(std::vector<std::uint8_t>&& data, std::string_view sourceURL,
                  std::optional<std::int64_t> httpStatusCode, std::optional<std::int64_t> responseTimeMs) {
    return parseOwned(std::move(data), sourceURL, httpStatusCode, responseTimeMs);
}

SparkleFeed parse(FileBytes&& data, std::string_view sourceURL, std::optional<std::int64_t> httpStatusCode,
                  std::optional<std::int64_t> responseTimeMs) {
    // Once the feed and every text sliced from it are gone, the buffer goes back for the next read.
    std::shared_ptr<FileBytes> owner(new FileBytes(std::move(data)), [](FileBytes* bytes) {
        recycleFileBytes(std::move(*bytes));
        delete bytes;
    });
    const std::string_view bytes(reinterpret_cast<const char*>(owner->data()), owner->size());
    return parseBytes(bytes, std::move(owner), sourceURL, httpStatusCode, responseTimeMs);
}

} // namespace AppcastParser

} // namespace CastwardenKit
