#pragma once

#include <QDate>
#include <QDebug>
#include <QtGlobal>

// One row of a chat's timeline: a message (its id), the date row of a day, or the sign before the
// first unread message. The type is a MessageEntry::Type value: 0 for a message row, Date (15) or
// UnreadSign (16). A value; any thread.
struct ChatEvent
{
    qint64 id = 0;
    QDate date;
    int type = 0;

    // Date rows and the sign are not messages.
    bool isMessage() const { return type <= 13; }
};

// "ChatEvent(Date <date>)" for a date row, "ChatEvent(Message <id>)" for any other row.
QDebug operator<<(QDebug debug, const ChatEvent &event);
