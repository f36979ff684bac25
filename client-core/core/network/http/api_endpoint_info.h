#pragma once

#include <QMetaType>
#include <QString>

namespace CoreApi {

// The message-service endpoint as the client settings name it. Request paths are appended to url.
// A plain value; any thread.
struct ApiEndpointInfo
{
    ApiEndpointInfo() = default;
    // Takes host and port from the text; an unreadable port falls back to the scheme's default.
    explicit ApiEndpointInfo(const QString &urlText);

    QString url;
    QString host;
    quint16 port = 0;
    bool isHttps = false;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ApiEndpointInfo)
