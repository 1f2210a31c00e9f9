// Every date of the window in one locale's conventions: the card's, the dashboard's and the inspector's.
#include "Castwarden/ui/AbbreviatedDateFormatter.h"

#include "Castwarden/dashboard/DashboardModel.h"
#include "Castwarden/inspector/InspectorModel.h"
#include "Castwarden/preview/PreviewModel.h"

#include <QLocale>
#include <QTest>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>

using Castwarden::AbbreviatedDateFormatter;
using CastwardenKit::TimePoint;

namespace {

// 24 December 2025, 11:16 UTC.
const TimePoint christmasEve = TimePoint{} + std::chrono::seconds(1766574960);

// Sets ICU's process-wide default locale, which stays in force for the test functions that follow.
// QVERIFY here returns from this helper only; the caller goes on after a failure.
void setUserLocale(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    QVERIFY(U_SUCCESS(status));
}

} // namespace

class AbbreviatedDateFormatterTest : public QObject {
    Q_OBJECT

private slots:
    // The default zone takes ownership of the zone created; with UTC, 11:16 UTC shows as 11:16 in
    // every row.
    void initTestCase() { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC")); }

    void formatsInTheLocalesConventions_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("expected");
        // Each row names an ICU locale, whether the time is shown, and the text expected for
        // christmasEve.
        QTest::newRow("US English") << "en_US" << false << "Dec 24, 2025";
        QTest::newRow("US English, with the time") << "en_US" << true << "Dec 24, 2025, 11:16\u202fAM";
        // What a C or POSIX locale (LANG=C.UTF-8) makes of it.
        QTest::newRow("POSIX") << "en_US_POSIX" << true << "Dec 24, 2025, 11:16\u202fAM";
        QTest::newRow("British English, with the time") << "en_GB" << true << "24 Dec 2025, 11:16";
        QTest::newRow("German") << "de_DE" << false << "24.12.2025";
        QTest::newRow("German, with the time") << "de_DE" << true << "24.12.2025, 11:16";
    }
    void formatsInTheLocalesConventions() {
        QFETCH(QString, locale);
        QFETCH(bool, withTime);
        QFETCH(QString, expected);
        // Latin-1 is enough for the locale names the rows give.
        const AbbreviatedDateFormatter formatter(locale.toLatin1().constData(),
                                                 withTime ? AbbreviatedDateFormatter::Time::shortened
                                                          : AbbreviatedDateFormatter::Time::none);
        // A formatter told its locale, before the user's locale is changed below.
        QCOMPARE(formatter.format(christmasEve), expected);
        // The user's locale gives what the locale named gives.
        setUserLocale(locale.toLatin1().constData());
        QCOMPARE(AbbreviatedDateFormatter::inUserLocale(christmasEve,
                                                        withTime ? AbbreviatedDateFormatter::Time::shortened
                                                                 : AbbreviatedDateFormatter::Time::none),
                 expected);
    }

    // Dates far from now, which a feed may name, show like any other (before 1582 in the Julian calendar).
    void formatsDatesOfAnyYear_data() {
        // Seconds from the epoch; the rows before 1970 are negative.
        QTest::addColumn<std::int64_t>("seconds");
        QTest::addColumn<QString>("expected");
        // 253402300799 is the last second of 9999, UTC.
        QTest::newRow("year 9999") << std::int64_t(253402300799) << "Dec 31, 9999";
        QTest::newRow("year 25") << std::int64_t(-61364520000) << "Jun 10, 25";
        // This value lies 172800 seconds before the proleptic Gregorian start of year 1, the day
        // the Julian calendar calls Jan 1, 1.
        QTest::newRow("year 1") << std::int64_t(-62135769600) << "Jan 1, 1";
    }
    void formatsDatesOfAnyYear() {
        QFETCH(std::int64_t, seconds);
        QFETCH(QString, expected);
        // Made with a locale only, so the date is shown without a time.
        const AbbreviatedDateFormatter formatter("en_US");
        QCOMPARE(formatter.format(TimePoint{} + std::chrono::seconds(seconds)), expected);
    }

    // Qt's own locale may differ from ICU's (C against en_US_POSIX under LANG=C.UTF-8); the window
    // follows ICU's alone.
    void theCardTheDashboardAndTheInspectorAgree_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("POSIX") << "en_US_POSIX";
        QTest::newRow("British English") << "en_GB";
        QTest::newRow("German") << "de_DE";
    }
    void theCardTheDashboardAndTheInspectorAgree() {
        QFETCH(QString, locale);
        // Qt's default is forced to C in every row, so agreement with the named locale can come
        // only from ICU's.
        QLocale::setDefault(QLocale::c());
        setUserLocale(locale.toLatin1().constData());
        CastwardenKit::SparkleRelease release;
        release.shortVersionString = "2.0";
        release.pubDate = christmasEve;
        CastwardenKit::SparkleFeed feed;
        // A feed whose only release carries the date, so the dashboard cell shows that release's.
        feed.items.push_back(release);
        const AbbreviatedDateFormatter dashboardDates;
        const QString dashboard =
            Castwarden::publishedCell(Castwarden::FeedLoadState::loaded(feed), dashboardDates).text;

        CastwardenKit::TrackedApp app;
        app.name = "Foo";
        const QString card = Castwarden::PreviewModel::sparkleSubtitle(app, release);
        const QString inspector = Castwarden::Inspector::publishedText(christmasEve);
        // The card ends with " Released ", the dashboard's text and a period.
        QVERIFY2(card.endsWith(QStringLiteral(" Released ") + dashboard + QLatin1Char('.')),
                 qPrintable(card));
        // The inspector starts with the same text and adds more: the time, 11:16 with the zone set
        // to UTC.
        QVERIFY2(inspector.startsWith(dashboard) && inspector.size() > dashboard.size(),
                 qPrintable(inspector));
        QVERIFY2(inspector.contains(QStringLiteral("11:16")), qPrintable(inspector));
    }
};

// A test main with no GUI application, so no display is needed.
QTEST_GUILESS_MAIN(AbbreviatedDateFormatterTest)
#include "AbbreviatedDateFormatterTest.moc"
