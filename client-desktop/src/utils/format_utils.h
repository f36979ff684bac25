#pragma once

#include "base/int64.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>

// The short texts the interface shows for numbers and dates: file sizes, relative dates and times,
// clock times, durations, unread counts and the initials of a generated avatar. Words are
// translated (context "FormatUtils"); numbers, dates and day names follow the default locale.
// A refresh timer flips timeUpdater between 0 and 1 every 30 s, and QML passes it to the relative
// date functions so that "Today" becomes "Yesterday" without a reload. GUI thread.
class FormatUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int timeUpdater READ timeUpdater WRITE setTimeUpdateHelper NOTIFY timeUpdateHelperChanged)

public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds kRefreshInterval {30000};

    // clock gives "now" for the relative dates; the local clock when empty.
    explicit FormatUtils(QObject *parent = nullptr, std::chrono::milliseconds refreshInterval = kRefreshInterval,
                         Clock clock = {});

    int timeUpdater() const { return timeUpdater_; }
    void setTimeUpdateHelper(int value);

    // "Invalid" for a negative size and from 1024 GB on; whole bytes below 1 KB.
    Q_INVOKABLE QString formatFileSize(qlonglong bytes, uchar precision = 1) const;
    Q_INVOKABLE QString formatFileSize(Int64 bytes, uchar precision = 1) const;
    // The last argument only makes QML bindings depend on timeUpdater.
    Q_INVOKABLE QString formatRelativeDateTime(const QVariant &dateTime, int timeUpdater = 0) const;
    Q_INVOKABLE QString formatRelativeDate(const QVariant &date, int timeUpdater = 0) const;
    Q_INVOKABLE QString formatTime(const QVariant &dateTime) const;
    Q_INVOKABLE QString formatDurationFromMSecs(int msecs) const;
    Q_INVOKABLE QString formatUnreadMessageCount(int count) const;
    // The first grapheme cluster of each word, upper-cased, until maxCount UTF-16 units or more.
    Q_INVOKABLE QString getInitialLetters(const QString &displayName, int maxCount = 2) const;

signals:
    void timeUpdateHelperChanged(int value);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QDate today() const;
    // 0 today, 1 yesterday, 2 to 6 a weekday name; anything else (the future too) needs a date.
    qint64 daysAgo(const QDate &date) const;
    QString weekdayName(const QDate &date) const;

    int timerId_ = 0;
    int timeUpdater_ = 0;
    Clock clock_;
};
