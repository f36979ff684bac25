/*
 * Turns sizes, dates, durations, counts and names into short display texts. The relative date
 * functions count the calendar days between a date and the clock's today and choose the wording by
 * that number. Meanwhile a timer flips a counter, and its change signal makes the bindings that
 * pass the counter evaluate again. The formatting functions are const and leave the counter alone;
 * a date that is not valid gives empty text.
 */
#include "utils/format_utils.h"

#include "base/gui_affinity.h"

#include <QLocale>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimerEvent>

#include <array>

namespace {

constexpr int kUnitCount = 4;
constexpr qlonglong kUnitStep = 1024;
// Seven days back has the same weekday name as today, so names stop at six.
constexpr int kLastNamedDay = 6;
constexpr int kMsecsPerSecond = 1000;
constexpr int kMsecsPerMinute = 60000;
constexpr int kSecondsPerMinute = 60;
constexpr int kPlainCountMax = 999;
constexpr int kThousandsCountMax = 99999;
constexpr int kThousand = 1000;

} // namespace

FormatUtils::FormatUtils(QObject *parent, std::chrono::milliseconds refreshInterval, Clock clock)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    timerId_ = startTimer(refreshInterval, Qt::CoarseTimer);
}

void FormatUtils::setTimeUpdateHelper(int value)
{
    GUI_THREAD_ONLY();
    if (value == timeUpdater_)
        return;
    timeUpdater_ = value;
    emit timeUpdateHelperChanged(timeUpdater_);
}

void FormatUtils::timerEvent(QTimerEvent *event)
{
    // Ticks of any other timer started on this object belong to the base class and must not flip
    // the counter.
    if (event->timerId() != timerId_) {
        QObject::timerEvent(event);
        return;
    }
    // 0 becomes 1 and 1 becomes 0, so the setter's equality check never swallows a tick.
    setTimeUpdateHelper((timeUpdater_ + 1) % 2);
}

QString FormatUtils::formatFileSize(qlonglong bytes, uchar precision) const
{
    // The steps are powers of 1024 while the names say KB, MB and GB, as users know them.
    static const std::array<QString, kUnitCount> units {tr("%1 B"), tr("%1 KB"), tr("%1 MB"), tr("%1 GB")};
    if (bytes < 0)
        return tr("Invalid");
    double size = static_cast<double>(bytes);
    int unit = 0;
    // 1536 is divided once and gives 1.5 with unit 1, "1.5 KB". 1024^4 is divided four times and
    // leaves unit at 4, past the last name, so the check after the loop has to come before
    // units.at(), which would throw.
    while (size >= kUnitStep && unit < kUnitCount) {
        size /= kUnitStep;
        ++unit;
    }
    if (unit == kUnitCount)
        return tr("Invalid");
    return units.at(static_cast<size_t>(unit)).arg(QLocale().toString(size, 'f', unit == 0 ? 0 : precision));
}

QString FormatUtils::formatFileSize(Int64 bytes, uchar precision) const
{
    return formatFileSize(static_cast<qlonglong>(bytes.value()), precision);
}

QString FormatUtils::formatRelativeDateTime(const QVariant &dateTime, int) const
{
    const QDateTime value = dateTime.toDateTime();
    if (!value.isValid())
        return {};
    const QLocale locale;
    // Calendar days, not spans of 24 hours: 23:59 seen two minutes later, at 00:01, is already
    // yesterday.
    const qint64 days = daysAgo(value.date());
    if (days == 0)
        return locale.toString(value.time(), QLocale::ShortFormat);
    if (days == 1)
        return tr("Yesterday");
    if (days > 1 && days <= kLastNamedDay)
        return weekdayName(value.date());
    return locale.toString(value.date(), QLocale::ShortFormat);
}

QString FormatUtils::formatRelativeDate(const QVariant &date, int) const
{
    const QDate value = date.toDate();
    if (!value.isValid())
        return {};
    const qint64 days = daysAgo(value);
    if (days == 0)
        return tr("Today");
    if (days == 1)
        return tr("Yesterday");
    if (days > 1 && days <= kLastNamedDay)
        return weekdayName(value);
    // The year appears only when it is not the current one: seen on 5 January, 20 December is
    // shown with its year.
    return QLocale().toString(
        value, value.year() == today().year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
}

QString FormatUtils::formatTime(const QVariant &dateTime) const
{
    const QDateTime value = dateTime.toDateTime();
    if (!value.isValid())
        return {};
    return QLocale().toString(value.time(), QLocale::ShortFormat);
}

QString FormatUtils::formatDurationFromMSecs(int msecs) const
{
    // Integer division truncates toward zero, so -999 to -1 still read as 0 seconds; the text is
    // empty from -1000 down.
    if (msecs < -(kMsecsPerSecond - 1))
        return {};
    const QString seconds = tr("%n secs", "duration", (msecs / kMsecsPerSecond) % kSecondsPerMinute);
    if (msecs < kMsecsPerMinute)
        return seconds;
    // Minutes do not roll over into hours: 3725000 ms gives 62 minutes and 5 seconds.
    return tr("%n mins", "duration", msecs / kMsecsPerMinute) + QLatin1Char(' ') + seconds;
}

QString FormatUtils::formatUnreadMessageCount(int count) const
{
    if (count <= 0)
        return {};
    if (count <= kPlainCountMax)
        return QString::number(count);
    // The division truncates: 1999 gives "1K" and 99999 gives "99K". From 100000 on only the dots
    // are shown.
    if (count <= kThousandsCountMax)
        return tr("%1K").arg(count / kThousand);
    return QStringLiteral("...");
}

QString FormatUtils::getInitialLetters(const QString &displayName, int maxCount) const
{
    const QString name = displayName.trimmed();
    QString result;
    if (name.isEmpty())
        return result;
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // A visible character may take several UTF-16 units (an emoji, a letter with a combining
        // accent), and taking one QChar could cut it in half.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const int boundary = finder.toNextBoundary();
        if (boundary > 0)
            result += word.left(boundary).toUpper();
        else
            result += word.at(0).toUpper();
        // Checked after a whole cluster is added: an emoji of two units fills the default limit of
        // 2 by itself, and the second word adds nothing. A maxCount of 0 or less takes every word.
        if (maxCount > 0 && result.size() >= maxCount)
            break;
    }
    return result;
}

QDate FormatUtils::today() const
{
    return clock_().date();
}

qint64 FormatUtils::daysAgo(const QDate &date) const
{
    return date.daysTo(today());
}

QString FormatUtils::weekdayName(const QDate &date) const
{
    // Some locales write day names in lower case; here the name stands alone, so its first letter
    // is raised.
    QString name = QLocale().standaloneDayName(date.dayOfWeek(), QLocale::LongFormat);
    if (!name.isEmpty())
        name[0] = name.at(0).toUpper();
    return name;
}

#include "moc_format_utils.cpp"
