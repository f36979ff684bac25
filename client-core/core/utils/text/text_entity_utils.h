#pragma once

#include "core/utils/text/text_entity.h"

#include <QList>
#include <QString>

// Detection of links, numbers and addresses in message text, and its rendering to rich text.
class TextEntityUtils
{
public:
    // Takes a piece of text and the entity covering it (a default entity for plain pieces).
    using ProcessorFunction = QString (*)(const QString &, const TextEntity &);

    TextEntityUtils() = delete;

    // The given entities plus the detected ones, sorted. Only units no given entity covers are
    // searched.
    static QList<TextEntity> detectEntities(const QString &text, const QList<TextEntity> &entities);

    // Each piece passes through the processors in order. An entity that starts before the previous
    // one ended, or does not fit the text, is rendered with the surrounding plain text instead.
    static QString processText(const QString &text, const QList<TextEntity> &entities,
                               const QList<ProcessorFunction> &processors);

    static QString makeHtmlReference(const QString &text, const QString &target);
    static QString makeHtmlBold(const QString &text);
    static QString makeHtmlItalic(const QString &text);

    static QString HtmlEscapeFunction(const QString &piece, const TextEntity &entity);
    // Only targets with a scheme that is safe to open become links; any other target leaves the
    // piece as plain text.
    static QString HtmlUrlProcessingFunction(const QString &piece, const TextEntity &entity);
    static QString HtmlEmailPhoneProcessingFunction(const QString &piece, const TextEntity &entity);
    static QString HtmlCharacterFormatProcessingFunction(const QString &piece, const TextEntity &entity);

    // Whether the target starts with http, https, mailto, tel or the product's own scheme.
    static bool isActiveLinkTarget(const QString &target);
};

namespace CoreApi {

// Whether a message of that type carries content (an attachment) besides its text.
bool haveContent(const QString &messageType);

} // namespace CoreApi
