#pragma once

#include <QClipboard>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The system clipboard for QML: its content in a chosen mode read and written by the value's type,
// its formats, whether it holds anything, and its changes. One per QML engine. GUI thread.
class Clipboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QClipboard::Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QVariant content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QStringList formats READ formats NOTIFY contentChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    explicit Clipboard(QObject *parent = nullptr);

    QClipboard::Mode mode() const { return mode_; }
    // Emits modeChanged in every case.
    void setMode(QClipboard::Mode mode);
    // The content in the first format offered; invalid when the mode has nothing.
    QVariant content() const { return contentFormat(QString()); }
    // A colour, an image, a text or a list of URLs as such; any other value as its text, or as
    // application/octet-stream bytes when it has none.
    void setContent(const QVariant &value);
    QStringList formats() const;
    // Whether the main clipboard holds nothing pasteable, whatever the mode.
    bool isEmpty() const;

    // URLs for "text/uri-list", the text for "text/...", the image for "image/...", else the raw
    // bytes; an empty format stands for the first one offered.
    Q_INVOKABLE QVariant contentFormat(const QString &format) const;
    Q_INVOKABLE void clear();

public slots:
    void clipboardChanged(QClipboard::Mode mode);

signals:
    void modeChanged(QClipboard::Mode mode);
    void contentChanged();
    void isEmptyChanged();

private:
    QClipboard *clipboard_;
    QClipboard::Mode mode_ = QClipboard::Clipboard;
};

Q_DECLARE_METATYPE(QClipboard::Mode)
