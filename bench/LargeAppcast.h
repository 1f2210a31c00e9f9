// The 10,000-item appcast the parser is measured on, and the bare expat pass it is measured against,
// shared by the in-process benchmark and the whole-process probes.
#pragma once

#include <expat.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace CastwardenBench {

// A realistic mix of dates: mostly the usual RSS form with the right weekday, about 1 in 20 with a
// weekday that does not match the date and 1 in 20 in ISO form, as real feeds have them.
inline std::string pubDate(int build) {
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int year = 2015 + build % 10, month = build % 12, day = 1 + build % 28;
    // Days from 1970-01-01, for the weekday.
    const int y = year - (month < 2);
    const int era = y / 400, yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + 1 + (month + 1 > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long days = era * 146097L + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    int weekday = static_cast<int>((days % 7 + 11) % 7);
    char text[64];
    if (build % 20 == 13) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00+0000", year, month + 1, day, build % 24,
                      build % 60);
        return text;
    }
    if (build % 20 == 7)
        weekday = (weekday + 1) % 7;
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:00 +0000", weekdays[weekday], day,
                  months[month], year, build % 24, build % 60);
    return text;
}

// 10,000 items of realistic shape: CDATA notes, two release-notes links, a signed enclosure, a delta.
inline const std::string& largeAppcast() {
    static const std::string document = [] {
        const std::string signature(86, 'Q');
        std::string notes;
        for (int i = 0; i < 4; ++i)
            notes += "<li>Fixed an issue where the sidebar would not refresh after a sync conflict.</li>\n";
        std::string text =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
            "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n<channel>\n"
            "<title>Example App</title><link>https://example.com</link><language>en</language>\n";
        for (int build = 10000; build > 0; --build) {
            const std::string b = std::to_string(build);
            text += "<item>\n<title>Version 1." + b + "</title>\n<pubDate>" + pubDate(build) +
                    "</pubDate>\n"
                    "<sparkle:version>" +
                    b + "</sparkle:version>\n<sparkle:shortVersionString>1." + b +
                    "</sparkle:shortVersionString>\n<sparkle:minimumSystemVersion>13.0</"
                    "sparkle:minimumSystemVersion>\n"
                    "<description><![CDATA[<h2>What's new in 1." +
                    b + "</h2>\n<ul>\n" + notes +
                    "</ul>]]></description>\n"
                    "<sparkle:releaseNotesLink>https://example.com/notes/" +
                    b +
                    ".html</sparkle:releaseNotesLink>\n"
                    "<sparkle:releaseNotesLink xml:lang=\"de\">https://example.com/notes/de/" +
                    b +
                    ".html</sparkle:releaseNotesLink>\n"
                    "<enclosure url=\"https://downloads.example.com/App-1." +
                    b +
                    ".zip\" length=\"48123456\" "
                    "type=\"application/octet-stream\" sparkle:edSignature=\"" +
                    signature +
                    "==\"/>\n"
                    "<sparkle:deltas><enclosure url=\"https://downloads.example.com/App-" +
                    b + "-" + std::to_string(build - 1) + ".delta\" sparkle:deltaFrom=\"" +
                    std::to_string(build - 1) + "\" length=\"1234567\" sparkle:edSignature=\"" + signature +
                    "==\"/></sparkle:deltas>\n"
                    "</item>\n";
        }
        text += "</channel>\n</rss>\n";
        return text;
    }();
    return document;
}

namespace detail {
inline void XMLCALL noStart(void*, const XML_Char*, const XML_Char**) {}
inline void XMLCALL noEnd(void*, const XML_Char*) {}
inline void XMLCALL noText(void*, const XML_Char*, int) {}
} // namespace detail

// One pass of expat over `document` with handlers that do nothing: with namespace processing, the least a
// parser that resolves prefixes must do; without it, expat's bare tokenizing.
inline bool expatPass(std::string_view document, bool namespaces) {
    XML_Parser parser = namespaces ? XML_ParserCreateNS(nullptr, ' ') : XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, detail::noStart, detail::noEnd);
    XML_SetCharacterDataHandler(parser, detail::noText);
    const bool parsed =
        XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed;
}

} // namespace CastwardenBench
