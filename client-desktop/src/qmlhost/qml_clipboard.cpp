/*
 * Translates between QVariant values and the MIME data of the system clipboard. Writing picks the
 * MIME kind from the value's type, and reading picks the value's type from the format name. Most
 * calls work on mode_, but isEmpty looks at the main clipboard alone, which is why
 * clipboardChanged treats the two signals differently.
 */
#include "qmlhost/qml_clipboard.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace {

bool isUrlList(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QList<QUrl>>())
        return true;
    if (value.userType() != QMetaType::QVariantList)
        return false;
    const QVariantList items = value.toList();
    // An empty list passes too, since all_of holds for no items, and is then stored as an empty
    // URL list.
    return std::all_of(items.cbegin(), items.cend(),
                       [](const QVariant &item) { return item.userType() == QMetaType::QUrl; });
}

QList<QUrl> urlsOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QList<QUrl>>())
        return value.value<QList<QUrl>>();
    QList<QUrl> urls;
    for (const QVariant &item : value.toList())
        urls.append(item.toUrl());
    return urls;
}

} // namespace

Clipboard::Clipboard(QObject *parent) : QObject(parent), clipboard_(QGuiApplication::clipboard())
{
    connect(clipboard_, &QClipboard::changed, this, &Clipboard::clipboardChanged);
}

void Clipboard::setMode(QClipboard::Mode mode)
{
    mode_ = mode;
    emit modeChanged(mode);
}

void Clipboard::setContent(const QVariant &value)
{
    auto *mime = new QMimeData;
    const int type = value.userType();
    // The specific types come before the canConvert test, because a colour also converts to a
    // string. A single QUrl is no list, so it ends up as text.
    if (type == QMetaType::QColor) {
        mime->setColorData(value.toString());
    } else if (type == QMetaType::QImage || type == QMetaType::QPixmap) {
        mime->setImageData(value);
    } else if (type == QMetaType::QString) {
        mime->setText(value.toString());
    } else if (isUrlList(value)) {
        mime->setUrls(urlsOf(value));
    } else if (value.canConvert<QString>()) {
        mime->setText(value.toString());
    } else {
        qWarning("Couldn't figure out the content type, storing as application/octet-stream");
        mime->setData(QStringLiteral("application/octet-stream"), value.toByteArray());
    }
    // The clipboard takes ownership of the MIME data.
    clipboard_->setMimeData(mime, mode_);
}

QStringList Clipboard::formats() const
{
    const QMimeData *mime = clipboard_->mimeData(mode_);
    return mime ? mime->formats() : QStringList();
}

bool Clipboard::isEmpty() const
{
    const QMimeData *mime = clipboard_->mimeData(QClipboard::Clipboard);
    if (mime == nullptr)
        return true;
    if (mime->hasHtml() || mime->hasText() || mime->hasUrls() || mime->hasColor())
        return false;
    return !mime->hasImage();
}

QVariant Clipboard::contentFormat(const QString &format) const
{
    const QMimeData *mime = clipboard_->mimeData(mode_);
    if (mime == nullptr)
        return {};
    QString wanted = format;
    if (wanted.isEmpty()) {
        const QStringList offered = mime->formats();
        if (offered.isEmpty())
            return {};
        wanted = offered.first();
    }
    // Must be tested before the "text/" prefix, which this format also matches; otherwise the URLs
    // would come back as one text.
    if (wanted == QLatin1String("text/uri-list")) {
        QVariantList urls;
        for (const QUrl &url : mime->urls())
            urls.append(url);
        return urls;
    }
    if (wanted.startsWith(QLatin1String("text/")))
        return mime->text();
    if (wanted.startsWith(QLatin1String("image/")))
        return mime->imageData();
    return mime->data(wanted);
}

void Clipboard::clear()
{
    clipboard_->clear(mode_);
}

void Clipboard::clipboardChanged(QClipboard::Mode mode)
{
    // A change of another mode leaves content and formats as they were. isEmptyChanged goes out
    // for every mode, even when the answer is the same.
    if (mode == mode_)
        emit contentChanged();
    emit isEmptyChanged();
}

#include "moc_qml_clipboard.cpp"
