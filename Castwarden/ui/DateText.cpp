// The abbreviated date style, derived from the locale's long date format.
#include "Castwarden/ui/DateText.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Castwarden::ui::DateText {

namespace {

// Qt has no medium date format; the long one without its weekday and with a short month is the
// same shape in the locales we know.
QString abbreviatedFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("^dddd[,.]?\\s*|[,\\s]*dddd[,.]?$|dddd[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

QString abbreviated(std::chrono::system_clock::time_point time, const QLocale& locale) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds.count());
    return locale.toString(local.date(), abbreviatedFormat(locale));
}

} // namespace Castwarden::ui::DateText
