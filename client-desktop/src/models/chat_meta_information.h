#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One row of the chat list: the chat and the two times that place it. A value; any thread.
struct ChatMetaInformation
{
    qint64 chatId = 0;
    // Invalid when the core gave no valid date.
    QDateTime creationDateTime;
    // Invalid when the chat has no last message or the core gave no valid date.
    QDateTime lastMessageDateTime;

    // What the row is placed by: the last message's time, else the creation time.
    QDateTime orderingTime() const { return lastMessageDateTime.isValid() ? lastMessageDateTime : creationDateTime; }

    // The list's one order: later activity first, and among equal times the larger chat id first.
    static bool comesBefore(const ChatMetaInformation &a, const ChatMetaInformation &b)
    {
        const QDateTime timeA = a.orderingTime();
        const QDateTime timeB = b.orderingTime();
        if (timeB < timeA)
            return true;
        return timeA == timeB && a.chatId > b.chatId;
    }

    // For log lines: the ordering time in the default locale's short form, " | ", the chat id.
    QString toString() const;
};

Q_DECLARE_METATYPE(ChatMetaInformation)
Q_DECLARE_METATYPE(QList<ChatMetaInformation>)
