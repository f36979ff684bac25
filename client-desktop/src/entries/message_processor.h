#pragma once

#include "core/utils/text/text_entity.h"

#include <QList>
#include <QString>

// Makes the HTML form of a message's text from the text and its entities: the text escaped, line
// feeds as <br>, links, e-mail addresses and phone numbers as links, bold and italic, and mentions
// as links to the contact's details. Nothing of the text becomes markup; an entity that does not
// fit the text or overlaps an earlier one is rendered as plain text. The message repository keeps
// one and every entry's text goes through it. Stateless: the chain of formatting steps is built
// once per process. Any thread.
class MessageProcessor
{
public:
    QString processMessage(const QString &text, const QList<TextEntity> &entities) const;

    // The chain's last step: a mention of a contact (an id above 0) becomes a link to the contact's
    // details around the piece, which the earlier steps have already escaped; any other piece is
    // given back as it is.
    static QString HtmlMentionProcessingFunction(const QString &text, const TextEntity &entity);
};
