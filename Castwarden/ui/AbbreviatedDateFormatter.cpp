// The abbreviated date style through ICU's medium date format, in the user's locale and time zone.
#include "Castwarden/ui/AbbreviatedDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>
#include <string>

namespace Castwarden {

struct AbbreviatedDateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
};

AbbreviatedDateFormatter::AbbreviatedDateFormatter(const char* localeName)
    : m_impl(std::make_unique<Impl>()) {
    const icu::Locale locale =
        localeName && *localeName ? icu::Locale::createCanonical(localeName) : icu::Locale::getDefault();
    m_impl->format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
}

AbbreviatedDateFormatter::~AbbreviatedDateFormatter() = default;

QString AbbreviatedDateFormatter::format(CastwardenKit::TimePoint date) const {
    if (!m_impl->format)
        return {};
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString formatted;
    m_impl->format->format(static_cast<UDate>(milliseconds), formatted);
    // Both are UTF-16.
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

} // namespace Castwarden
