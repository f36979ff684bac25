#pragma once

#include <QString>

class QNetworkReply;
class QUrl;

// A file host may sign its URLs in the query or carry a user in them: both stay out of log and
// telemetry lines. Any thread.
namespace CoreApi::ApiV2 {

// The URL without its user, query and fragment.
QString loggableUrl(const QUrl &url);
// The reply's error text, which names the whole URL, with the URL made loggable.
QString loggableErrorText(const QNetworkReply *reply);

} // namespace CoreApi::ApiV2
