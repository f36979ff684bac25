#include "serialization/error.h"

namespace Messenger {

Error::Error(Category category, qint32 code, const QByteArray &string)
    : category_(category), code_(code), string_(string)
{ }

Error::~Error() = default;

void Error::setDebugInformation(const QByteArray &debugInformation)
{
    debugInformation_ = debugInformation;
}

const char *Error::categoryName(Category category)
{
    switch (category) {
    case Common:
        return "Common";
    case Network:
        return "Network";
    case Database:
        return "Database";
    case DatabaseBrokerService:
        return "DatabaseBrokerService";
    case SMAPIService:
        return "SMAPIService";
    case SMAPIClient:
        return "SMAPIClient";
    case HTTPError:
        return "HTTPError";
    }
    return "Unknown category";
}

QByteArray Error::errorString() const
{
    // Two blanks after the colon are part of the established line format; do not collapse them.
    return QByteArray("Error: ") + QByteArray::number(code_) + " [" + categoryName(category_) + "]:  " + string_;
}

QDataStream &operator<<(QDataStream &stream, const Error &error)
{
    return stream << qint32(error.category()) << error.code() << error.string();
}

QDataStream &operator>>(QDataStream &stream, Error &error)
{
    qint32 category = 0;
    qint32 code = 0;
    QByteArray string;
    stream >> category >> code >> string;
    // A truncated stream must not leave a half-read value behind.
    if (stream.status() != QDataStream::Ok)
        return stream;
    error.setCategory(Error::Category(category));
    error.setCode(code);
    error.setString(string);
    return stream;
}

namespace CommonError {
const Error Success(Error::Common, 0, QByteArray());
const Error WrongUsage(Error::Common, 1401, QByteArrayLiteral("Wrong usage"));
const Error SerializeError(Error::Common, 1402, QByteArrayLiteral("Serialize error"));
const Error NotFound(Error::Common, 1403, QByteArrayLiteral("Not found"));
const Error Timeout(Error::Common, 1404, QByteArrayLiteral("Timeout"));
const Error InvalidParameter(Error::Common, 1405, QByteArrayLiteral("Invalid parameter"));
const Error LegacyError(Error::Common, 1406, QByteArrayLiteral("Legacy error"));
} // namespace CommonError

namespace DatabaseError {
const Error StmtError(Error::Database, 10000, QByteArrayLiteral("Unable to create stmt"));
} // namespace DatabaseError

namespace DatabaseBrokerError {
// WrongCommandId and UnavailableComponent share 2402, and InvalidCryptoSession uses 1: the broker
// reports these codes, so they cannot be renumbered here.
const Error WrongCommandId(Error::DatabaseBrokerService, 2402, QByteArrayLiteral("Wrong command id"));
const Error UnavailableComponent(Error::DatabaseBrokerService, 2402, QByteArrayLiteral("Unavailable component"));
const Error NoFreeTokens(Error::DatabaseBrokerService, 2403, QByteArrayLiteral("No free tokens"));
const Error InvalidCryptoSession(Error::DatabaseBrokerService, 1, QByteArrayLiteral("Invalid crypto session"));
const Error AccessDenied(Error::DatabaseBrokerService, 2404, QByteArrayLiteral("Access denied"));
} // namespace DatabaseBrokerError

namespace HttpError {
const Error Ok(Error::HTTPError, 200, QByteArrayLiteral("OK"));
const Error Created(Error::HTTPError, 201, QByteArrayLiteral("Created"));
const Error NonAuthoritativeInformation(Error::HTTPError, 203, QByteArrayLiteral("Non-Authoritative Information"));
const Error BadRequest(Error::HTTPError, 400, QByteArrayLiteral("Bad request"));
const Error Unauthorized(Error::HTTPError, 401, QByteArrayLiteral("Unauthorized"));
const Error Forbidden(Error::HTTPError, 403, QByteArrayLiteral("Forbidden"));
const Error NotFound(Error::HTTPError, 404, QByteArrayLiteral("Not found"));
const Error PayloadTooLarge(Error::HTTPError, 413, QByteArrayLiteral("Payload too large"));
const Error UnsupportedMediaType(Error::HTTPError, 415, QByteArrayLiteral("Unsupported media type"));
const Error AuthenticationTimeout(Error::HTTPError, 419, QByteArrayLiteral("Authentication timeout"));
const Error RetryWith(Error::HTTPError, 449, QByteArrayLiteral("Retry with"));
const Error InternalServerError(Error::HTTPError, 500, QByteArrayLiteral("Internal server error"));
const Error ServiceUnavailable(Error::HTTPError, 503, QByteArrayLiteral("Service unavailable"));
const Error GatewayTimeout(Error::HTTPError, 504, QByteArrayLiteral("Gateway timeout"));
} // namespace HttpError

} // namespace Messenger
