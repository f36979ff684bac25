#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QMetaType>

namespace Messenger {

// Outcome of a message-service or serialization operation. The destructor is virtual so that clients
// can derive their own error kinds (with their own named values) without adding fields.
class Error
{
public:
    enum Category : qint32 {
        Common = 0,
        Network = 1,
        Database = 2,
        DatabaseBrokerService = 3,
        SMAPIService = 4,
        SMAPIClient = 5,
        HTTPError = 6,
    };

    Error() = default;
    Error(Category category, qint32 code, const QByteArray &string);
    Error(const Error &) = default;
    Error(Error &&) = default;
    Error &operator=(const Error &) = default;
    Error &operator=(Error &&) = default;
    virtual ~Error();

    Category category() const { return category_; }
    qint32 code() const { return code_; }
    const QByteArray &string() const { return string_; }
    const QByteArray &debugInformation() const { return debugInformation_; }

    void setCategory(Category category) { category_ = category; }
    void setCode(qint32 code) { code_ = code; }
    void setString(const QByteArray &string) { string_ = string; }
    // Raw diagnosis bytes such as a server's response body; they stay local and are never serialized.
    void setDebugInformation(const QByteArray &debugInformation);

    // Values outside the known range (a category read from a newer peer, for instance) give "Unknown category".
    static const char *categoryName(Category category);

    // One log line: "Error: <code> [<category name>]:  <string>".
    QByteArray errorString() const;

private:
    Category category_ = Common;
    qint32 code_ = 0;
    QByteArray string_;
    QByteArray debugInformation_;
};

// Errors are identified by category and code; the text is only a description, so two values that
// share a code (see DatabaseBrokerError) compare equal.
inline bool operator==(const Error &left, const Error &right)
{
    return left.category() == right.category() && left.code() == right.code();
}

inline bool operator!=(const Error &left, const Error &right)
{
    return !(left == right);
}

// Category, code and string; like the record form, the debug information stays behind.
QDataStream &operator<<(QDataStream &stream, const Error &error);
QDataStream &operator>>(QDataStream &stream, Error &error);

namespace CommonError {
extern const Error Success;
extern const Error WrongUsage;
extern const Error SerializeError;
extern const Error NotFound;
extern const Error Timeout;
extern const Error InvalidParameter;
extern const Error LegacyError;
} // namespace CommonError

namespace DatabaseError {
extern const Error StmtError;
} // namespace DatabaseError

namespace DatabaseBrokerError {
extern const Error WrongCommandId;
extern const Error UnavailableComponent;
extern const Error NoFreeTokens;
extern const Error InvalidCryptoSession;
extern const Error AccessDenied;
} // namespace DatabaseBrokerError

namespace HttpError {
extern const Error Ok;
extern const Error Created;
extern const Error NonAuthoritativeInformation;
extern const Error BadRequest;
extern const Error Unauthorized;
extern const Error Forbidden;
extern const Error NotFound;
extern const Error PayloadTooLarge;
extern const Error UnsupportedMediaType;
extern const Error AuthenticationTimeout;
extern const Error RetryWith;
extern const Error InternalServerError;
extern const Error ServiceUnavailable;
extern const Error GatewayTimeout;
} // namespace HttpError

} // namespace Messenger

Q_DECLARE_METATYPE(Messenger::Error)
