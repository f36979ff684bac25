#pragma once

#include <QImage>
#include <QQmlAbstractUrlInterceptor>
#include <QQuickImageProvider>

class QQmlNetworkAccessManagerFactory;

// Serves the icon scheme's pictures to the engine's images as "image://icon/<resource path>[?...]",
// the SVG that the icon scheme answers for the same path and query (AppAccessManager), read as SVG.
// An image read off the network has no format given, and its reader asks every image-format plugin
// installed (each a library loaded for good) until one knows the bytes; here none is asked.
// requestImage runs on the engine's image-loading thread with a manager of that thread.
class IconImageProvider : public QQuickImageProvider
{
public:
    // The factory makes the managers; it outlives the engine.
    explicit IconImageProvider(QQmlNetworkAccessManagerFactory *managers);
    ~IconImageProvider() override;

    static QString name() { return QStringLiteral("icon"); }
    // The image://icon URL of an icon URL; any other URL as it is.
    static QUrl imageUrl(const QUrl &url);

    // The icon in requestedSize; a side of 0 follows the other at the picture's proportions, and
    // neither gives the picture's own size. Null when the scheme has no such icon.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    QQmlNetworkAccessManagerFactory *managers_;
};

// Serves the program's own pictures as "image://resource/<resource path>": the resource ":/<path>",
// read in the format its bytes show. An image that loads a qrc: or file: URL makes Qt's pixmap
// cache list the formats it can read, which loads every image-format plugin installed.
class ResourceImageProvider : public QQuickImageProvider
{
public:
    ResourceImageProvider();

    static QString name() { return QStringLiteral("resource"); }

    // The picture in requestedSize, as IconImageProvider sizes it; null for no such resource.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// Turns the icon URLs that the engine's images load into IconImageProvider's; other URLs pass.
class IconUrlInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override;
};
