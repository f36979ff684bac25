#include "entries/message_processor.h"

#include "links/app_link_service.h"

#include "core/utils/text/text_entity_utils.h"

QString MessageProcessor::processMessage(const QString &text, const QList<TextEntity> &entities) const
{
    // The escape step comes first: every later step gets escaped text and adds only its own markup.
    static const QList<TextEntityUtils::ProcessorFunction> chain {
        TextEntityUtils::HtmlEscapeFunction,
        TextEntityUtils::HtmlUrlProcessingFunction,
        TextEntityUtils::HtmlEmailPhoneProcessingFunction,
        TextEntityUtils::HtmlCharacterFormatProcessingFunction,
        MessageProcessor::HtmlMentionProcessingFunction,
    };
    return TextEntityUtils::processText(text, entities, chain);
}

QString MessageProcessor::HtmlMentionProcessingFunction(const QString &text, const TextEntity &entity)
{
    if (entity.type != TextEntity::Mention)
        return text;
    const qint64 contactId = entity.mentionedContactId();
    // No contact has an id of 0 or below: such a mention names nobody to link to.
    if (contactId <= 0)
        return text;
    return AppLinkService::makeContactLinkAroundHtml(contactId, text);
}
