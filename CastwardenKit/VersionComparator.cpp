// Version ordering by runs of number characters and letters, with ICU for the Unicode classes.
#include "CastwardenKit/VersionComparator.h"

#include "CastwardenKit/support/NameCollator.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace CastwardenKit::VersionComparator {

namespace {

enum class CharacterClass { number, letter, separator };

struct Part {
    icu::UnicodeString text;
    bool isNumber = false;
};

// ICU objects are slow to make, so each thread keeps its own.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

// A user-perceived character is classified by its first code point.
CharacterClass classify(UChar32 c) {
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
        return CharacterClass::number;
    if (u_isUAlphabetic(c))
        return CharacterClass::letter;
    return CharacterClass::separator;
}

void appendCluster(std::vector<Part>& parts, Part& current, const icu::UnicodeString& text, int32_t start,
                   int32_t end) {
    const CharacterClass kind = classify(text.char32At(start));
    if (kind == CharacterClass::separator) {
        if (!current.text.isEmpty())
            parts.push_back(std::move(current));
        current = Part{};
        return;
    }
    const bool isNumber = kind == CharacterClass::number;
    if (!current.text.isEmpty() && current.isNumber != isNumber) {
        parts.push_back(std::move(current));
        current = Part{};
    }
    current.isNumber = isNumber;
    current.text.append(text, start, end - start);
}

std::vector<Part> splitVersion(std::string_view version) {
    std::vector<Part> parts;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(version.data(), static_cast<int32_t>(version.size())));
    Part current;
    if (icu::BreakIterator* iterator = characterIterator()) {
        iterator->setText(text);
        int32_t start = iterator->first();
        for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
             start = end, end = iterator->next())
            appendCluster(parts, current, text, start, end);
    } else {
        // Without break data, fall back to one code point per character.
        for (int32_t start = 0; start < text.length();) {
            const int32_t end = text.moveIndex32(start, 1);
            appendCluster(parts, current, text, start, end);
            start = end;
        }
    }
    if (!current.text.isEmpty())
        parts.push_back(std::move(current));
    return parts;
}

// The decimal digit values of a run, leading zeros dropped; no value when some character of the run
// is a numeral without a digit value (a fraction, a Roman numeral), which counts as zero.
std::optional<std::vector<int>> digitValues(const icu::UnicodeString& run) {
    std::vector<int> digits;
    for (int32_t i = 0; i < run.length(); i = run.moveIndex32(i, 1)) {
        const int32_t value = u_charDigitValue(run.char32At(i));
        if (value < 0)
            return std::nullopt;
        if (digits.empty() && value == 0)
            continue;
        digits.push_back(value);
    }
    return digits;
}

// Compares by magnitude, so runs longer than any machine integer still order correctly.
int compareNumbers(const icu::UnicodeString& first, const icu::UnicodeString& second) {
    const std::vector<int> a = digitValues(first).value_or(std::vector<int>{});
    const std::vector<int> b = digitValues(second).value_or(std::vector<int>{});
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int compareLetters(const icu::UnicodeString& first, const icu::UnicodeString& second) {
    // Letters order as names do: alphabetically, case ignored.
    if (icu::Collator* collator = Text::nameCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compare(first, second, status);
        if (U_SUCCESS(status))
            return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
    }
    const int8_t order = first.caseCompare(second, U_FOLD_CASE_DEFAULT);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

ComparisonResult fromSign(int sign) {
    return sign < 0 ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
}

} // namespace

ComparisonResult compare(std::string_view first, std::string_view second) {
    const std::vector<Part> a = splitVersion(first);
    const std::vector<Part> b = splitVersion(second);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i].text == b[i].text)
            continue;
        if (a[i].isNumber && b[i].isNumber) {
            if (const int sign = compareNumbers(a[i].text, b[i].text))
                return fromSign(sign);
        } else if (!a[i].isNumber && !b[i].isNumber) {
            if (const int sign = compareLetters(a[i].text, b[i].text))
                return fromSign(sign);
        } else {
            // A letter run (a pre-release tag) is older than a number at the same place.
            return a[i].isNumber ? ComparisonResult::orderedDescending : ComparisonResult::orderedAscending;
        }
    }
    if (a.size() == b.size())
        return ComparisonResult::orderedSame;
    const bool firstIsLonger = a.size() > b.size();
    const Part& next = firstIsLonger ? a[n] : b[n];
    // An extra letter run (1.0b) marks a pre-release, an extra number (1.0.1) a later release.
    const bool longerIsNewer = next.isNumber;
    return firstIsLonger == longerIsNewer ? ComparisonResult::orderedDescending
                                          : ComparisonResult::orderedAscending;
}

} // namespace CastwardenKit::VersionComparator
