#pragma once

#include <QList>

#include "core/utils/text/text_entity.h"

class QTextBlock;
class QTextDocument;
class QTextFragment;
class QTextFrame;

// Reads a rich-text document back into text entities, fragment by fragment in document order:
// links (in-app contact links as mentions), italic and bold. Adjacent runs the document keeps apart
// stay apart; mail and phone links come back as text links. Thread of the document (GUI).
class TextEntitiesExporter
{
public:
    // The document is not owned and must outlive the exporter.
    explicit TextEntitiesExporter(const QTextDocument *document);

    QList<TextEntity> getEntities();

    void processFrame(const QTextFrame *frame);
    void processBlock(const QTextBlock &block);
    void processFragment(const QTextFragment &fragment);

private:
    const QTextDocument *document_;
    QList<TextEntity> entities_;
};
