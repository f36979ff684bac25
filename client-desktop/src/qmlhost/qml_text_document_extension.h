#pragma once

#include <QByteArray>
#include <QColor>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include "base/int64.h"

#include <utility>
#include <vector>

class QTextCursor;
class TextEntity;

Q_DECLARE_LOGGING_CATEGORY(lcTextDocumentExtension)

// A small rich-text model on top of a QML text area's own document: links and mentions, bold and
// italic runs, automatic replacements while typing, and the conversion between the document and
// the text-entity JSON of messages and drafts. The editor routes its key presses through
// processEditorKeyEvent and insertUserInput with links disabled (targets in HrefProperty); the
// message text view enables links, so they are real anchors. The target and its document are not
// owned; both are watched, so once they are destroyed every operation finds no document. Once a
// document is attached, no text is kept here. GUI thread.
class TextDocumentExtension : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QColor highlightColor READ highlightColor WRITE setHighlightColor NOTIFY highlightColorChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(bool linksEnabled READ linksEnabled WRITE setLinksEnabled NOTIFY linksEnabledChanged)
    Q_PROPERTY(double textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged)

public:
    explicit TextDocumentExtension(QObject *parent = nullptr);

    QQuickItem *target() const { return target_.data(); }
    QTextDocument *document() const { return document_.data(); }
    QColor highlightColor() const { return highlightColor_; }
    QColor linkColor() const { return linkColor_; }
    bool linksEnabled() const { return linksEnabled_; }
    double textWidth() const { return textWidth_; }

    // Every assignment signals; the document becomes the item's "textDocument", or none.
    void setTarget(QQuickItem *item);
    // New colours and linksEnabled affect only runs formatted afterwards; the width applies at once.
    void setHighlightColor(const QColor &color);
    void setLinkColor(const QColor &color);
    void setLinksEnabled(bool enabled);
    void setTextWidth(double width);

    void setTextDocument(QTextDocument *document);
    void setEditorCursorPosition(int position);

    // In the block of the position, the first fragment that holds it (the earlier where two meet).
    QTextFragment getFragmentAtPosition(int position) const;
    // That fragment when it is a link and not a mention.
    QTextFragment getLinkFragmentAtPosition(int position) const;

    Q_INVOKABLE QString getLinkTextAt(int position) const;
    Q_INVOKABLE QString getLinkUrlAt(int position) const;
    Q_INVOKABLE QString getLinkUrlAt(int start, int end) const;
    // The "@" term being typed that ends at the position, for the mention suggestions; empty where
    // no mention can start (inside a link or mention, after a letter, a term that is no name).
    Q_INVOKABLE QString getMentionTermAt(int position) const;

    Q_INVOKABLE QByteArray getTextEntitiesData() const;
    // Without a document the arguments wait as pending text and false is returned. Entities are
    // clipped to the text; what is left empty is dropped. Undo history is discarded.
    Q_INVOKABLE bool setTextWithEntities(const QString &text, const QByteArray &messageEntitiesData);

    // Types text over the selection: a mention typed into or next to loses its mention format,
    // a blank ends links, bold and italic, and a typed ending may be replaced ("--" to an em dash).
    Q_INVOKABLE bool insertUserInput(const QString &text, int cursorPosition, int anchorPosition);
    // The editing keys; false for a key this does not handle, which the text area then gets.
    Q_INVOKABLE bool processEditorKeyEvent(int key, int modifiers, const QString &text, int cursorPosition,
                                           int anchorPosition);

    void updateFontStyle(int from, int to);
    void deleteSelection(QTextCursor *cursor);
    // Run before every edit: mentions the edit would cut or run into become plain text.
    void destroyMentions(QTextCursor *cursor, const QString &text);

    // Typed ending to its replacement, in the order they are tried.
    static const std::vector<std::pair<QString, QString>> &PossibleReplacements();

    // Replaces [from, to] by text in the format plus a link to url (no scheme: http), and, with
    // appendSpace, a plain blank after it. Links the range touches lose their anchor whole. One undo
    // step.
    void replaceWithLinkInternal(int from, int to, const QString &text, const QString &url,
                                 const QTextCharFormat &format, bool appendSpace);

public slots:
    void clearUndoRedoStacks();
    // The link or editor mention at the position gets the text and url (taken as given); elsewhere
    // a new link is inserted there, followed by a blank.
    void updateOrInsertLink(int position, const QString &text, const QString &url);
    void replaceWithLink(int from, int to, const QString &text, const QString &url);
    // The "@" term that ends at the position becomes a mention of the contact and a plain blank.
    void completeMention(int position, Int64 contactId, const QString &displayName);
    // A selection all bold (italic) becomes normal, any other all bold (italic); a mention it
    // touches is taken whole.
    void toggleBold(int cursorPosition, int anchorPosition);
    void toggleItalic(int cursorPosition, int anchorPosition);

signals:
    void targetChanged();
    void highlightColorChanged();
    void linkColorChanged();
    void linksEnabledChanged();
    void textWidthChanged();

protected:
    QString pendingText_;
    QByteArray pendingEntities_;

private:
    QTextCharFormat linkFormat(const QString &href) const;
    QTextCursor makeCursor(int cursorPosition, int anchorPosition) const;
    void applyEntity(QTextCursor *cursor, const TextEntity &entity);
    void backspace(QTextCursor *cursor);
    // Bold or italic over the selection; the property is FontWeight or FontItalic.
    void toggleFontProperty(int cursorPosition, int anchorPosition, QTextFormat::Property property);
    // Qt lays a changed block out and then drops its shaped glyphs, so the cursor's rectangle and
    // the paint shape the same text again. For colour emoji every shaping decodes each occurrence's
    // picture: Qt's FreeType engine keeps no glyph cache for a bitmap face. The block where an
    // edit ends, the cursor's, keeps its shaping until its next layout (one pass in place of two);
    // no other block does. Read-only targets are left as Qt has them.
    void keepShapingWhereEditEnds(int from, int removed, int added);

    QPointer<QQuickItem> target_;
    QPointer<QTextDocument> document_;
    QColor linkColor_;
    QColor highlightColor_;
    bool linksEnabled_ = false;
    double textWidth_ = -1.0;
    int keptBlockStart_ = -1;
};

// The QML type: applies text given before the document was there once the component is complete.
class QmlTextDocumentExtension : public TextDocumentExtension, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    using TextDocumentExtension::TextDocumentExtension;

    void classBegin() override { }
    void componentComplete() override;
};
