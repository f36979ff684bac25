#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Measures one text in one font for QML: the widest line, the last line (where a message's
// delivery time goes), bounding rectangles, size and an elided form, and word-wraps a text into a
// few lines with an ending mark. The measures are worked out on every read; nothing is cached.
// GUI thread.
class TextMetrics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double advanceWidth READ advanceWidth NOTIFY metricsChanged)
    Q_PROPERTY(double lastLineAdvanceWidth READ lastLineAdvanceWidth NOTIFY metricsChanged)
    Q_PROPERTY(QRectF boundingRect READ boundingRect NOTIFY metricsChanged)
    Q_PROPERTY(double width READ width NOTIFY metricsChanged)
    Q_PROPERTY(double height READ height NOTIFY metricsChanged)
    Q_PROPERTY(QRectF tightBoundingRect READ tightBoundingRect NOTIFY metricsChanged)
    Q_PROPERTY(QString elidedText READ elidedText NOTIFY metricsChanged)
    Q_PROPERTY(Qt::TextElideMode elide READ elide WRITE setElide NOTIFY elideChanged)
    Q_PROPERTY(double elideWidth READ elideWidth WRITE setElideWidth NOTIFY elideWidthChanged)
    Q_PROPERTY(QSizeF size READ size NOTIFY metricsChanged)

public:
    explicit TextMetrics(QObject *parent = nullptr);

    QFont font() const { return font_; }
    QString text() const { return text_; }
    Qt::TextElideMode elide() const { return elide_; }
    double elideWidth() const { return elideWidth_; }

    // Each setter does nothing for an equal value; otherwise it emits its own signal, then
    // metricsChanged.
    void setFont(const QFont &font);
    void setText(const QString &text);
    void setElide(Qt::TextElideMode elide);
    void setElideWidth(double elideWidth);

    // The largest advance among the lines; 0 for no text.
    double advanceWidth() const;
    // The last line's advance through fixupWidth; 0 for no text or an empty last line.
    double lastLineAdvanceWidth() const;
    QRectF boundingRect() const;
    double width() const;
    double height() const;
    QRectF tightBoundingRect() const;
    QString elidedText() const;
    QSizeF size() const;

    // The input, simplified, wrapped at blanks into at most maxLines lines of maxWidth (the last
    // one lastLineExtraCut narrower), joined by line feeds; a last line that cannot hold the rest
    // ends with getEnding(). A word is never broken. Empty for maxLines below 1.
    Q_INVOKABLE QString getWords(double maxWidth, const QString &input, int maxLines = 0,
                                 double lastLineExtraCut = 0) const;

    // The measuring, the ending mark and the width correction, which a subclass may change.
    virtual double getStringWidth(const QString &text) const;
    virtual QString getEnding() const;
    // The last line's width gets 4 more, the room the eye wants before what follows it.
    virtual void fixupWidth(double *width) const;

signals:
    void fontChanged();
    void textChanged();
    void elideChanged();
    void elideWidthChanged();
    void metricsChanged();

private:
    QString text_;
    QFont font_;
    QFontMetricsF metrics_;
    Qt::TextElideMode elide_ = Qt::ElideNone;
    double elideWidth_ = 0;
};
