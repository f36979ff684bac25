#pragma once

#include "serialization/data_serializer.h"
#include "serialization/error.h"
#include "serialization/smapi/smapi_client_error.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>

#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The HTTPS transport of the message service. It lives on the thread of its owner (the
// message-service client thread) and is used only from there: replies, timers and continuations
// all run on that thread, so it takes no locks.
namespace Messenger::smapi::client {

class SMAPIClientBase : public QObject
{
    Q_OBJECT

public:
    enum RequestMethod : int { Get = 0, Post = 1, Put = 2 };

    // The body may be read only during the call; on failure the type is -1 and the body null.
    using Continuation = std::function<void(RequestId, const Error &, DataSerializer::Type, QIODevice *)>;

    // One request, owned by the client from the moment it is handed over until the request ends.
    class RequestInfo
    {
    public:
        explicit RequestInfo(Continuation then);
        ~RequestInfo();
        RequestInfo(const RequestInfo &) = delete;
        RequestInfo &operator=(const RequestInfo &) = delete;

        QNetworkReply *reply = nullptr;
        // Owned; released by deferred deletion, as the network layer may still be reading it.
        QIODevice *body = nullptr;
        Error error = CommonError::Success;
        QString errorText;
        Continuation continuation;
        QTimer *timer = nullptr;
    };

    // The service's answers are records of a few hundred kilobytes at most. A longer one is refused
    // while it arrives (SMAPIClientError::AnswerTooLarge), so no answer can fill the memory.
    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;
    // Of an answer that is refused, fails or does not decode, log lines and error details keep only
    // this many first bytes: a broken answer must not become a line of millions of characters.
    static constexpr int kLoggedHeadBytes = 256;

    // A null manager makes the client create and own one.
    explicit SMAPIClientBase(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);
    ~SMAPIClientBase() override;

    void setAccessToken(const QByteArray &token);
    void setSerializerType(DataSerializer::Type type);
    void setVerifySslCertificate(bool verify);
    void setRequestTimeout(int milliseconds);
    void setHosts(const QList<QByteArray> &hosts);
    void setSslConfiguration(const QSslConfiguration &configuration);

    DataSerializer::Type serializerType() const { return serializerType_; }

    // Takes ownership of the record whatever the outcome; 0 when nothing was sent.
    RequestId sendCommand(const char *path, RequestMethod method, DataSerializer::Type type, RequestInfo *info);
    // Takes ownership of the body whatever the outcome; 0 when nothing was sent.
    RequestId sendFile(const char *path, const QByteArray &contentType, QIODevice *body, Continuation continuation);

    RequestInfo *getRequestInfo(RequestId id) const;

    // Every answer of the command's kind is emitted through the signal with its request id;
    // 0 when the record could not be encoded or nothing was sent.
    template<typename Request, typename Response, typename Signals>
    RequestId postCommand(const char *path, const Request &request,
                          void (Signals::*signal)(RequestId, Error, const Response &));
    template<typename Response, typename Signals>
    RequestId getCommand(const char *path, void (Signals::*signal)(RequestId, Error, const Response &));

public slots:
    // Ids the client does not hold are ignored.
    void cancel(RequestId id);

signals:
    void progress(RequestId requestId, qlonglong bytesReceived, qlonglong bytesTotal);
    void newSessionTicket(QByteArray replySessionTicket, int sessionTicketLifeTimeHint);

private:
    // The outcome a typed command reports for a transport outcome; decode fills the record.
    static Error commandOutcome(const QByteArray &path, const Error &error, DataSerializer::Type type, QIODevice *body,
                                const std::function<bool(DataDeserializer *)> &decode);
    static std::unique_ptr<RequestInfo> encodedRequest(Continuation continuation, DataSerializer::Type type,
                                                       const std::function<bool(DataSerializer *)> &encode);

    template<typename Response, typename Signals>
    Continuation responseContinuation(const char *path, void (Signals::*signal)(RequestId, Error, const Response &));

    RequestId prepare(RequestInfo *info, QNetworkReply *reply);
    void onDownloadProgress(RequestId id, qint64 received, qint64 total);
    // Refuses the answer as soon as it announces or holds more than kMaxAnswerBytes.
    void checkAnswerSize(RequestId id);
    void onUploadProgress(RequestId id, qint64 sent, qint64 total);
    void onSslErrors(RequestId id, const QList<QSslError> &errors);
    void onTimeout(RequestId id);
    void onFinished(RequestId id);

    DataSerializer::Type serializerType_ = DataSerializer::QDataStreamType;
    QList<QByteArray> hosts_;
    int hostIndex_ = 0;
    QByteArray accessToken_;
    bool verifySslCertificate_ = true;
    QNetworkAccessManager *manager_ = nullptr;
    bool ownsManager_ = false;
    RequestId lastRequestId_ = 0;
    QHash<RequestId, RequestInfo *> requests_;
    int requestTimeout_ = 10000;
    QSslConfiguration sslConfiguration_;
};

template<typename Response, typename Signals>
SMAPIClientBase::Continuation
SMAPIClientBase::responseContinuation(const char *path, void (Signals::*signal)(RequestId, Error, const Response &))
{
    // The path is copied: callers may build it in a buffer that is gone when the answer comes.
    return [this, pathText = QByteArray(path), signal](RequestId id, const Error &error, DataSerializer::Type type,
                                                       QIODevice *body) {
        Response response;
        const Error outcome = commandOutcome(pathText, error, type, body, [&response](DataDeserializer *reader) {
            return response.deserialize(reader, nullptr);
        });
        (static_cast<Signals *>(this)->*signal)(id, outcome, response);
    };
}

template<typename Request, typename Response, typename Signals>
RequestId SMAPIClientBase::postCommand(const char *path, const Request &request,
                                       void (Signals::*signal)(RequestId, Error, const Response &))
{
    std::unique_ptr<RequestInfo> info
        = encodedRequest(responseContinuation(path, signal), serializerType_,
                         [&request](DataSerializer *writer) { return request.serialize(writer, nullptr); });
    if (!info)
        return 0;
    return sendCommand(path, Post, serializerType_, info.release());
}

template<typename Response, typename Signals>
RequestId SMAPIClientBase::getCommand(const char *path, void (Signals::*signal)(RequestId, Error, const Response &))
{
    return sendCommand(path, Get, serializerType_, new RequestInfo(responseContinuation(path, signal)));
}

} // namespace Messenger::smapi::client
