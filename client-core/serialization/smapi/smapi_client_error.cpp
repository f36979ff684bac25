#include "serialization/smapi/smapi_client_error.h"

namespace Messenger::smapi::client {

SMAPIClientError::SMAPIClientError(qint32 code, const QByteArray &text) : Error(Error::SMAPIClient, code, text)
{ }

const Error SMAPIClientError::Cancelled = SMAPIClientError(1, QByteArrayLiteral("Cancelled"));
const Error SMAPIClientError::NetworkError = SMAPIClientError(401, QByteArrayLiteral("Network error"));
const Error SMAPIClientError::RequestTimeout = SMAPIClientError(401, QByteArrayLiteral("Request timeout"));
const Error SMAPIClientError::AnswerTooLarge = SMAPIClientError(413, QByteArrayLiteral("Answer too large"));

bool SMAPIClientError::isTransportFailure(const Error &error)
{
    return error.category() == Error::SMAPIClient && error.code() == NetworkError.code();
}

} // namespace Messenger::smapi::client
