#include "qmlhost/qml_text_entities_exporter.h"

#include "links/app_link_service.h"
#include "qmlhost/qml_text_formats.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

TextEntitiesExporter::TextEntitiesExporter(const QTextDocument *document) : document_(document)
{ }

QList<TextEntity> TextEntitiesExporter::getEntities()
{
    entities_.clear();
    if (document_)
        processFrame(document_->rootFrame());
    return entities_;
}

void TextEntitiesExporter::processFrame(const QTextFrame *frame)
{
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame())
            processFrame(child);
        else
            processBlock(it.currentBlock());
    }
}

void TextEntitiesExporter::processBlock(const QTextBlock &block)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid())
            processFragment(it.fragment());
    }
}

void TextEntitiesExporter::processFragment(const QTextFragment &fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    const int begin = fragment.position();
    const int end = begin + fragment.length();
    if (format.isAnchor()) {
        const QString href = TextFormats::getAnchorHref(format);
        qint64 contactId = 0;
        if (href.isEmpty() || href == fragment.text())
            entities_.append(TextEntity(TextEntity::InlineUrl, begin, end));
        else if (AppLinkService::parseAppUrl(QUrl(href), &contactId) == AppLinkService::ContactDetails)
            entities_.append(TextEntity::createContactMention(begin, end, contactId));
        else
            entities_.append(TextEntity::createTextUrl(begin, end, href));
    }
    if (format.fontItalic())
        entities_.append(TextEntity(TextEntity::Italic, begin, end));
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() == QFont::Bold)
        entities_.append(TextEntity(TextEntity::Bold, begin, end));
}
