#pragma once

#include "entries/text_message_entry.h"

// A message its sender deleted: it keeps the text and entities it was built with but shows only
// the notice that it was deleted. GUI thread.
class DeletedMessageEntry : public TextMessageEntry
{
public:
    explicit DeletedMessageEntry(qint64 id);

    // "This message was deleted", whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    QString textForReply() override;
    // The notice under all three text keys.
    QVariantMap getContent() override;
    bool isEditable() const override;
};
