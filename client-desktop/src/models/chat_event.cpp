/*
 * Prints a timeline row for debug logs; the saver gives the stream its former spacing back on
 * return.
 */
#include "models/chat_event.h"

#include "entries/message_entry.h"

QDebug operator<<(QDebug debug, const ChatEvent &event)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (event.type == MessageEntry::Date)
        debug << "ChatEvent(Date " << event.date << ")";
    else
        debug << "ChatEvent(Message " << event.id << ")";
    return debug;
}
