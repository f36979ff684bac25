#pragma once

#include "entries/message_entry.h"

// A message that shares a contact (the entry's shared contact id). GUI thread.
class ContactMessageEntry : public MessageEntry
{
public:
    explicit ContactMessageEntry(qint64 id);

    // "Contact", whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    QString textForReply() override;
    // The shared contact's id, as the QML side's id type.
    QVariantMap getContent() override;
};
