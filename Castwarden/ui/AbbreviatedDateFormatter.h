// Dates in the user's abbreviated style, with or without the time, as every view of the window shows them.
#pragma once

#include "CastwardenKit/FeedModel.h"

#include <QString>

#include <memory>

namespace Castwarden {

// The abbreviated date style ("Jan 5, 2024" in US English), optionally followed by the shortened time
// (hours and minutes), through ICU. Every date the window shows comes from here, so that one window
// follows one locale's conventions.
class AbbreviatedDateFormatter {
public:
    enum class Time { none, shortened };

    // `localeName` is an ICU locale id; empty for the user's locale.
    explicit AbbreviatedDateFormatter(const char* localeName = "", Time time = Time::none);
    ~AbbreviatedDateFormatter();
    AbbreviatedDateFormatter(const AbbreviatedDateFormatter&) = delete;
    AbbreviatedDateFormatter& operator=(const AbbreviatedDateFormatter&) = delete;
    QString format(CastwardenKit::TimePoint date) const;

    // In the user's locale as it is now. Making a formatter is far dearer than using one, so one of
    // each style is kept per thread for as long as the locale stays the one it was made for.
    static QString inUserLocale(CastwardenKit::TimePoint date, Time time = Time::none);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Castwarden
