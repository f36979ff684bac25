#include "core/network/http/api_endpoint_info.h"

#include "core/utils/dcheck.h"

namespace CoreApi {

ApiEndpointInfo::ApiEndpointInfo(const QString &urlText) : url(urlText), host(urlText)
{
    const int schemeEnd = host.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0)
        host = host.mid(schemeEnd + 3);
    const int pathStart = host.indexOf(QLatin1Char('/'));
    if (pathStart >= 0)
        host.truncate(pathStart);
    const int portStart = host.indexOf(QLatin1Char(':'));
    if (portStart >= 0) {
        bool read = false;
        port = host.mid(portStart + 1).toUShort(&read);
        if (!read)
            port = 0;
        DCHECK(read) << "Invalid port in api endpoint url provided from server " << urlText;
        host.truncate(portStart);
    }
    // Anywhere in the text, as the server has always been read: the endpoint is its own choice.
    isHttps = urlText.contains(QLatin1String("https"));
    if (port == 0)
        port = isHttps ? 443 : 80;
}

} // namespace CoreApi
