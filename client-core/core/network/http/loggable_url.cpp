#include "core/network/http/loggable_url.h"

#include <QNetworkReply>
#include <QUrl>

namespace CoreApi::ApiV2 {

QString loggableUrl(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString loggableErrorText(const QNetworkReply *reply)
{
    QString text = reply->errorString();
    const QString whole = reply->url().toString();
    if (!whole.isEmpty())
        text.replace(whole, loggableUrl(reply->url()));
    return text;
}

} // namespace CoreApi::ApiV2
