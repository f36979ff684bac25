#include "qmlhost/async_image_provider.h"

#include "qmlhost/async_image_response.h"

QQuickImageResponse *AsyncImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    AsyncImageResponse *response = AsyncImageResponse::createResponse(id, requestedSize);
    // Queued: the engine holds the response, connected, before any answer can come.
    response->start();
    return response;
}
