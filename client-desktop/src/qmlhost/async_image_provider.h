#pragma once

#include <QQuickAsyncImageProvider>

// Serves "image://zorbel/<kind>?<query>": contact and chat avatars, message thumbnails, the full
// pictures of image messages and container files' thumbnails, each through an AsyncImageResponse
// of its kind. Holds no state. requestImageResponse runs on the engine's image-loading thread.
class AsyncImageProvider : public QQuickAsyncImageProvider
{
public:
    static QString name() { return QStringLiteral("zorbel"); }

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
