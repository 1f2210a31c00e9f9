// Dates as the views show them: the locale's abbreviated style, in the local time zone.
#pragma once

#include <QLocale>
#include <QString>

#include <chrono>

namespace Castwarden::ui::DateText {

// The abbreviated date without a time of day ("Dec 15, 2026" in US English): the locale's long
// date with the month abbreviated and the weekday left out.
QString abbreviated(std::chrono::system_clock::time_point time, const QLocale& locale = QLocale());

} // namespace Castwarden::ui::DateText
