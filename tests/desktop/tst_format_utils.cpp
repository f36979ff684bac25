/*
 * Checks the texts that FormatUtils produces and the refresh timer it runs. Qt Test calls a slot
 * ending in _data once, then runs the slot of the same name without that ending once per row it
 * filled. initTestCase switches the default locale before any table is built, because some
 * expected texts are computed from that locale while the rows are made. The relative date cases
 * pass their row's instant in as the clock, and the timer cases find the object's timer through
 * the event dispatcher and send it events directly.
 */
#include "test_registry.h"
#include "utils/format_utils.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

namespace format_utils_test {

// Just after midnight at the year's turn, where "today", "yesterday" and "this year" all change.
const QDateTime kNewYear(QDate(2027, 1, 1), QTime(0, 30));
// Far enough from both ends of the year that dates months away can still share it: 5 January and 1
// July 2027 do, 1 July 2028 does not.
const QDateTime kMidYear(QDate(2027, 6, 15), QTime(12, 0));

// The instant is captured by value, so the clock outlives the variable it was made from and gives
// the same answer on every call.
FormatUtils::Clock fixedClock(const QDateTime &now)
{
    return [now] { return now; };
}

// Reads the default locale at the moment of the call, so it has to run after initTestCase to agree
// with the text under test.
QString shortTime(const QTime &time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}

// Follows the default locale in the same way as shortTime, so no date pattern is written into the
// rows.
QString shortDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace format_utils_test

using namespace format_utils_test;

// The display texts of sizes, dates, durations and counts, in the C locale (English words, "."
// as decimal point, no digit grouping), with a fixed clock.
class TstFormatUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Taken before the switch; afterwards QLocale() would already be the C locale and
        // cleanupTestCase would have nothing to go back to.
        saved_ = QLocale();
        QLocale::setDefault(QLocale::c());
    }

    // The default locale belongs to the whole process, so it is put back for whatever runs after
    // this class.
    void cleanupTestCase() { QLocale::setDefault(saved_); }

    void fileSize_data()
    {
        QTest::addColumn<qlonglong>("bytes");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("expected");
        QTest::newRow("negative") << -1LL << 1 << "Invalid";
        QTest::newRow("zero") << 0LL << 1 << "0 B";
        QTest::newRow("last byte count") << 1023LL << 1 << "1023 B";
        // Below 1024 the number is a whole count of bytes, so asking for three decimals changes
        // nothing.
        QTest::newRow("bytes take no decimals") << 1023LL << 3 << "1023 B";
        QTest::newRow("first kilobyte") << 1024LL << 1 << "1.0 KB";
        QTest::newRow("half") << 1536LL << 1 << "1.5 KB";
        QTest::newRow("precision 2") << 1536LL << 2 << "1.50 KB";
        // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which one decimal rounds
        // to 1024.0, and the text stays in KB instead of moving on to 1.0 MB.
        QTest::newRow("last kilobyte count") << 1048575LL << 1 << "1024.0 KB";
        QTest::newRow("first megabyte") << 1048576LL << 1 << "1.0 MB";
        // The shift is done in long long because 3 * 2^30 is already beyond a 32-bit int.
        QTest::newRow("gigabytes") << (3LL << 30) << 1 << "3.0 GB";
        // One byte short of 1024 GB, rounded up in the text. GB is the largest unit, so the next
        // row, one byte more, is out of range and gives the same text as a negative size.
        QTest::newRow("last gigabyte count") << ((1LL << 40) - 1) << 1 << "1024.0 GB";
        QTest::newRow("a terabyte") << (1LL << 40) << 1 << "Invalid";
        QTest::newRow("largest") << std::numeric_limits<qlonglong>::max() << 1 << "Invalid";
    }

    void fileSize()
    {
        QFETCH(qlonglong, bytes);
        QFETCH(int, precision);
        QFETCH(QString, expected);
        const FormatUtils utils;
        // The rows ask for 1 to 3 decimals, so narrowing to uchar loses nothing. The same count
        // then goes in as an Int64, and both overloads must give the same text.
        QCOMPARE(utils.formatFileSize(bytes, static_cast<uchar>(precision)), expected);
        QCOMPARE(utils.formatFileSize(Int64(bytes), static_cast<uchar>(precision)), expected);
    }

    void relativeDateTime_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        // Both values lie within 40 minutes before kNewYear but on different calendar days, so the
        // expected texts hold only if days are counted by date and not by elapsed hours.
        const QDateTime earlier(QDate(2027, 1, 1), QTime(0, 10));
        const QDateTime lastYear(QDate(2026, 12, 31), QTime(23, 50));
        QTest::newRow("earlier today") << kNewYear << QVariant(earlier) << shortTime(earlier.time());
        QTest::newRow("twenty minutes ago, last year") << kNewYear << QVariant(lastYear) << "Yesterday";
        // A weekday name reaches back six days. On the seventh, 25 December, the name would be
        // Friday, the same as that of 1 January 2027 itself, so the date is shown instead.
        QTest::newRow("six days ago") << kNewYear << QVariant(QDateTime(QDate(2026, 12, 26), QTime(9, 0)))
                                      << "Saturday";
        QTest::newRow("seven days ago") << kNewYear << QVariant(QDateTime(QDate(2026, 12, 25), QTime(9, 0)))
                                        << shortDate(QDate(2026, 12, 25));
        // A future day has no word or weekday of its own, even when it is the very next one.
        QTest::newRow("tomorrow") << kNewYear << QVariant(QDateTime(QDate(2027, 1, 2), QTime(9, 0)))
                                  << shortDate(QDate(2027, 1, 2));
        // About 2.2 million days back, or some 190 billion seconds, a distance that a 32-bit count
        // of seconds could not hold.
        QTest::newRow("far past") << kNewYear << QVariant(QDateTime(QDate(-4000, 1, 1), QTime(0, 0)))
                                  << shortDate(QDate(-4000, 1, 1));
        QTest::newRow("invalid") << kNewYear << QVariant(QDateTime()) << "";
        // A variant that holds something other than a date gives an empty text, as an invalid date
        // does.
        QTest::newRow("no date at all") << kNewYear << QVariant(QStringLiteral("not a date")) << "";
    }

    void relativeDateTime()
    {
        QFETCH(QDateTime, now);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // The clock is the third argument, so the two before it are written out to reach it.
        const FormatUtils utils(nullptr, FormatUtils::kRefreshInterval, fixedClock(now));
        QCOMPARE(utils.formatRelativeDateTime(value), expected);
    }

    void relativeDate_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << kNewYear << QVariant(QDate(2027, 1, 1)) << "Today";
        QTest::newRow("yesterday, last year") << kNewYear << QVariant(QDate(2026, 12, 31)) << "Yesterday";
        QTest::newRow("five days ago") << kNewYear << QVariant(QDate(2026, 12, 27)) << "Sunday";
        // Seven days back the weekday name ends here too, and the year is added because it differs
        // from the clock's year.
        QTest::newRow("a week ago, last year") << kNewYear << QVariant(QDate(2026, 12, 25)) << "25 December 2026";
        // Within the clock's year the year is left out, for past and future days alike; the row
        // for 2028 gets it back.
        QTest::newRow("this year") << kMidYear << QVariant(QDate(2027, 1, 5)) << "5 January";
        QTest::newRow("future, this year") << kMidYear << QVariant(QDate(2027, 7, 1)) << "1 July";
        QTest::newRow("future, next year") << kMidYear << QVariant(QDate(2028, 7, 1)) << "1 July 2028";
        QTest::newRow("invalid") << kNewYear << QVariant() << "";
    }

    void relativeDate()
    {
        QFETCH(QDateTime, now);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        const FormatUtils utils(nullptr, FormatUtils::kRefreshInterval, fixedClock(now));
        QCOMPARE(utils.formatRelativeDate(value), expected);
    }

    void time()
    {
        const FormatUtils utils;
        // The value carries a date as well, and only its time of day may show.
        QCOMPARE(utils.formatTime(QVariant(kNewYear)), shortTime(kNewYear.time()));
        QCOMPARE(utils.formatTime(QVariant()), QString());
    }

    void duration_data()
    {
        QTest::addColumn<int>("msecs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0 << "0 secs";
        QTest::newRow("five seconds") << 5000 << "5 secs";
        // Milliseconds are cut off, not rounded: 59999 / 1000 is 59, so the minute is not reached
        // early.
        QTest::newRow("last second of a minute") << 59999 << "59 secs";
        QTest::newRow("a minute") << 60000 << "1 mins 0 secs";
        QTest::newRow("minute and seconds") << 65000 << "1 mins 5 secs";
        // Minutes are the largest unit and keep growing past 60, so a day reads as 1440 mins.
        QTest::newRow("an hour") << 3600000 << "60 mins 0 secs";
        QTest::newRow("a day") << 86400000 << "1440 mins 0 secs";
        // Integer division truncates toward zero, so -999 / 1000 is 0 and counts as zero seconds,
        // while -1000 gives -1 and so an empty text.
        QTest::newRow("just below zero") << -999 << "0 secs";
        QTest::newRow("a second below zero") << -1000 << "";
    }

    void duration()
    {
        QFETCH(int, msecs);
        QFETCH(QString, expected);
        QCOMPARE(FormatUtils().formatDurationFromMSecs(msecs), expected);
    }

    void unreadCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("negative") << -5 << "";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("999") << 999 << "999";
        QTest::newRow("1000") << 1000 << "1K";
        // Thousands are cut off, so 1999 is still 1K. The largest number shown is 99K, and from
        // 100000 on three dots take its place.
        QTest::newRow("1999") << 1999 << "1K";
        QTest::newRow("99999") << 99999 << "99K";
        QTest::newRow("100000") << 100000 << "...";
    }

    void unreadCount()
    {
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(FormatUtils().formatUnreadMessageCount(count), expected);
    }

    void initialLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "green apple" << 2 << "GA";
        // Leading and repeated blanks must not count as empty words, and the limit of 2 stops
        // before "green".
        QTest::newRow("blanks around and between") << "  red   blue   green " << 2 << "RB";
        QTest::newRow("one word") << "oak" << 2 << "O";
        // A limit of 0 means no limit.
        QTest::newRow("every word") << "a b c" << 0 << "ABC";
        QTest::newRow("one letter") << "ab cd" << 1 << "A";
        // This row and the next two have a second word and room for it, yet expect one initial:
        // one that takes more than a single UTF-16 unit stands alone. Cutting it after the first
        // unit would leave half a surrogate pair, or a letter without its accent.
        QTest::newRow("emoji alone") << QStringLiteral("\U0001F600 smile") << 2 << QStringLiteral("\U0001F600");
        QTest::newRow("emoji with a modifier stays whole")
            << QStringLiteral("\U0001F44D\U0001F3FD x") << 2 << QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("letter with combining mark alone")
            << QStringLiteral("e\u0301cole x") << 2 << QStringLiteral("E\u0301");
        QTest::newRow("empty") << "" << 2 << "";
        QTest::newRow("blanks only") << "   " << 2 << "";
    }

    void initialLetters()
    {
        QFETCH(QString, name);
        QFETCH(int, maxCount);
        QFETCH(QString, expected);
        QCOMPARE(FormatUtils().getInitialLetters(name, maxCount), expected);
    }

    // The refresh timer is driven by hand through its own timer event: no waiting.
    void timeUpdaterFlipsOnItsOwnTimer()
    {
        FormatUtils utils;
        // The dispatcher lists timers by the object that receives them, so other timers in the
        // process do not disturb the count.
        const QList<QAbstractEventDispatcher::TimerInfo> timers
            = QAbstractEventDispatcher::instance()->registeredTimers(&utils);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first().interval, 30000);
        // Asked for as coarse; Qt makes a coarse timer of 20 s or more a very coarse one.
        QVERIFY(timers.first().timerType != Qt::PreciseTimer);

        QSignalSpy changes(&utils, &FormatUtils::timeUpdateHelperChanged);
        // An id that is not the object's own timer; such an event must neither flip the value nor
        // emit the signal.
        QTimerEvent foreign(timers.first().timerId + 1000);
        QCoreApplication::sendEvent(&utils, &foreign);
        QCOMPARE(changes.count(), 0);

        // sendEvent delivers before it returns, so value and signal can be checked at once. The
        // first event turns 0 into 1, the second turns it back to 0.
        QTimerEvent own(timers.first().timerId);
        QCoreApplication::sendEvent(&utils, &own);
        QCOMPARE(utils.timeUpdater(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), 1);
        QCoreApplication::sendEvent(&utils, &own);
        QCOMPARE(utils.timeUpdater(), 0);
        QCOMPARE(changes.at(1).at(0).toInt(), 0);

        // The value is already 0 here, so setting it again must emit nothing and the count stays
        // at 2.
        utils.setTimeUpdateHelper(0);
        QCOMPARE(changes.count(), 2);
    }

    void refreshIntervalIsInjectable()
    {
        // The interval given to the constructor replaces the default 30 seconds in the registered
        // timer.
        FormatUtils utils(nullptr, std::chrono::milliseconds(250));
        const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&utils);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first().interval, 250);
    }

private:
    QLocale saved_;
};

ZORBEL_TEST(TstFormatUtils)
#include "tst_format_utils.moc"
