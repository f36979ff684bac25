#pragma once

// Numbered texts between two headless clients: their numbers, how a run of them arrived, and the
// wait for them, which is bounded by progress rather than by one total. Test thread only.

#include "e2e_processes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorbel::test {

// "<prefix> 007"; the prefix keeps the runs that share a chat apart.
inline QString numbered(const QString &prefix, int number)
{
    return QStringLiteral("%1 %2").arg(prefix).arg(number, 3, 10, QLatin1Char('0'));
}

// The number of a text of that prefix, 0 for any other.
inline int numberOf(const QString &prefix, const QString &text)
{
    const QString head = prefix + QLatin1Char(' ');
    return text.startsWith(head) ? text.mid(head.size()).toInt() : 0;
}

// The numbers of the prefix's texts among messages of that direction, in the list's order.
inline QList<int> numbersIn(const QJsonArray &messages, const QString &prefix, bool incoming)
{
    QList<int> numbers;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        const int number = numberOf(prefix, message.value(QStringLiteral("text")).toString());
        if (number > 0 && message.value(QStringLiteral("incoming")).toBool() == incoming)
            numbers.append(number);
    }
    return numbers;
}

// Whether each outgoing message of the list is posted: the service took it, so it is neither on its
// way out nor given up.
inline bool allPosted(const QJsonArray &messages)
{
    // Delivery statuses of a text still on its way out and of one given up.
    constexpr int kUploading = 3;
    constexpr int kError = 4;
    for (const QJsonValue &value : messages) {
        const QJsonObject message = value.toObject();
        const int status = message.value(QStringLiteral("status")).toInt();
        if (!message.value(QStringLiteral("incoming")).toBool() && (status == kUploading || status == kError))
            return false;
    }
    return true;
}

inline QList<int> oneTo(int count)
{
    QList<int> numbers;
    for (int number = 1; number <= count; ++number)
        numbers.append(number);
    return numbers;
}

// How numbers differ from 1..count, counted as the soak counts them.
struct DeliveryTally
{
    // Of 1..count: those missing; the repeats; each number after a larger one; numbers never sent.
    int lost = 0;
    int duplicated = 0;
    int outOfOrder = 0;
    int foreign = 0;

    DeliveryTally(const QList<int> &numbers, int count)
    {
        QSet<int> seen;
        for (int i = 0; i < numbers.size(); ++i) {
            const int number = numbers.at(i);
            duplicated += seen.contains(number) ? 1 : 0;
            outOfOrder += i > 0 && number < numbers.at(i - 1) ? 1 : 0;
            foreign += !seen.contains(number) && (number < 1 || number > count) ? 1 : 0;
            seen.insert(number);
        }
        for (int number = 1; number <= count; ++number) {
            if (!seen.contains(number) && lost++ < kNamed)
                firstLost_.append(QString::number(number));
        }
    }

    QString text() const
    {
        return QStringLiteral("%1 lost (%2), %3 duplicated, %4 out of order, %5 never sent")
            .arg(lost)
            .arg(firstLost_.join(QLatin1Char(' ')))
            .arg(duplicated)
            .arg(outOfOrder)
            .arg(foreign);
    }

private:
    // The numbers of the first few lost texts, for the log.
    static constexpr int kNamed = 10;
    QStringList firstLost_;
};

// The numbered texts of one chat as a client announces them, across its restarts, and the waits
// for them: each wait fails only when nothing new arrives for kStallMs.
class Arrivals
{
public:
    Arrivals(E2eClient &client, qint64 chat, const QString &prefix) : client_(client), chat_(chat), prefix_(prefix) { }

    // Takes the client's incoming messages of the chat until enough() holds -> true; false when
    // none came for kStallMs.
    bool takeUntil(const std::function<bool()> &enough)
    {
        while (!enough()) {
            const QJsonObject message = client_.takeMessage(true, kStallMs, chat_);
            if (message.isEmpty())
                return false;
            const int number = numberOf(prefix_, message.value(QStringLiteral("text")).toString());
            numbers_.append(number);
            highest_ = qMax(highest_, number);
        }
        return true;
    }

    // Until the client announced or stored up to `count` and stores each of 1..count.
    bool takeUntilStored(int count)
    {
        return takeUntil([this, count] {
            if (highest_ < count)
                return false;
            const QList<int> stored = numbersIn(client_.list(chat_), prefix_, true);
            const QSet<int> held(stored.begin(), stored.end());
            for (int number = 1; number <= count; ++number) {
                if (!held.contains(number))
                    return false;
            }
            return true;
        });
    }

    // After the client's restart: what it stored and had no time to announce before it was killed
    // counts as progress. What it announced before stays in the queue of its events, in order.
    void restarted()
    {
        for (const int number : numbersIn(client_.list(chat_), prefix_, true))
            highest_ = qMax(highest_, number);
    }

    // What the client announced, in order: a kill between storing a text and announcing it leaves
    // that one out, nothing else does.
    const QList<int> &numbers() const { return numbers_; }
    int highest() const { return highest_; }
    QString progressText() const
    {
        return QStringLiteral("nothing new for %1 s after %2 announced, up to %3")
            .arg(kStallMs / 1000)
            .arg(numbers_.size())
            .arg(highest_);
    }

private:
    E2eClient &client_;
    qint64 chat_;
    QString prefix_;
    QList<int> numbers_;
    int highest_ = 0;
};

} // namespace zorbel::test
