#pragma once

#include "entries/message_entry.h"

// A text message; also the base of deleted messages (and of link previews and invitation cards).
// Its HTML form holds links, formatting and mentions; its plain form is the preview of the first
// 1000 characters. GUI thread.
class TextMessageEntry : public MessageEntry
{
public:
    explicit TextMessageEntry(qint64 id);

    // With Html the HTML form (not cut), else the plain preview; SingleLine turns line feeds into
    // blanks (the HTML form has none left: they are <br>).
    QString displayText(TextFormatOptions flags) const override;
    QString textForReply() override;
    QVariantMap getContent() override;
    // The user's own message, not forwarded.
    bool isEditable() const override;

protected:
    TextMessageEntry(Type type, qint64 id);
};
