// The abbreviated date style through ICU's medium date format (and its short time), in the user's
// locale and time zone.
#include "Castwarden/ui/AbbreviatedDateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <string>

namespace Castwarden {

// The ICU formatter stays null if ICU could not make one.
struct AbbreviatedDateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
};

AbbreviatedDateFormatter::AbbreviatedDateFormatter(const char* localeName, Time time)
    : m_impl(std::make_unique<Impl>()) {
    // A null or empty name means ICU's default locale at the time of construction.
    const icu::Locale locale =
        localeName && *localeName ? icu::Locale::createCanonical(localeName) : icu::Locale::getDefault();
    // Time::none gives the medium date alone; shortened adds the short time after it.
    m_impl->format.reset(time == Time::none
                             ? icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale)
                             : icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                       icu::DateFormat::kShort, locale));
}

AbbreviatedDateFormatter::~AbbreviatedDateFormatter() = default;

QString AbbreviatedDateFormatter::format(CastwardenKit::TimePoint date) const {
    // A formatter ICU failed to make returns an empty string for every date.
    if (!m_impl->format)
        return {};
    // UDate counts milliseconds since the epoch; duration_cast truncates any finer part toward
    // zero.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString formatted;
    m_impl->format->format(static_cast<UDate>(milliseconds), formatted);
    // Both are UTF-16.
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

QString AbbreviatedDateFormatter::inUserLocale(CastwardenKit::TimePoint date, Time time) {
    struct Kept {
        std::string madeFor;
        std::unique_ptr<AbbreviatedDateFormatter> formatter;
    };
    // One slot per style and per thread: index 0 is date only, index 1 has the time.
    thread_local std::array<Kept, 2> kept;
    Kept& entry = kept[time == Time::none ? 0 : 1];
    const char* locale = icu::Locale::getDefault().getName();
    // The formatter is remade whenever ICU's default locale name differs from the one it was built
    // for. Passing "" makes the constructor pick up that default.
    if (!entry.formatter || entry.madeFor != locale) {
        entry.formatter = std::make_unique<AbbreviatedDateFormatter>("", time);
        entry.madeFor = locale;
    }
    return entry.formatter->format(date);
}

} // namespace Castwarden
