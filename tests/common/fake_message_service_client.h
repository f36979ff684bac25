#pragma once

// A message-service client for the tests of the send and receive service: it sends nothing,
// records every operation the service asks for and lets the test answer with the client's signals.
//
//   auto fake = std::make_shared<FakeMessageServiceClient>();
//       Lives on a MessageServiceClientThread of its own (started here, stopped by the
//       destructor), so the service's queued calls cross threads as they do in the core.
//   Operations: every one appends {name, arguments} to the log, in call order. Arguments are
//       QVariant::fromValue of the declared types (qint64, FileInfo, ApiEndpointInfo, QByteArray,
//       GetHeaderRequestData, ...): read them back with value<T>().
//       calls(), callNames(), callsNamed(name), lastCall(name), callCount(name), clearCalls()
//       waitForCall(name, count, timeoutMs)  spins the calling thread's events until `count` calls
//                                            of that name are logged; false on time-out.
//   takeNewCertsBySenderMessageId hands out, once, what setNewCerts stored for the id.
//   getMessageDataFromRawData answers with what setRawMessageAnswer stored (false by default).
//   Answers: emit fake->callbackX(...) from the test; listeners on other threads get it queued.

#include "call_log.h"
#include "core/network/http/messageserviceclientinterface.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariantList>

#include <memory>

class CoreThreadPool;

class FakeMessageServiceClient : public CoreApi::ApiV2::MessageServiceClientInterface
{
    Q_OBJECT
public:
    using Call = CallLog::Call;

    // Any thread; the fake moves itself to its own thread.
    FakeMessageServiceClient();
    ~FakeMessageServiceClient() override;

    // Test side: any thread.
    QList<Call> calls() const { return log_.calls(); }
    QStringList callNames() const { return log_.callNames(); }
    QList<QVariantList> callsNamed(const QString &name) const { return log_.callsNamed(name); }
    QVariantList lastCall(const QString &name) const { return log_.lastCall(name); }
    int callCount(const QString &name) const { return log_.callCount(name); }
    void clearCalls() { log_.clear(); }
    bool waitForCall(const QString &name, int count = 1, int timeoutMs = 5000) const
    {
        return log_.waitForCall(name, count, timeoutMs);
    }

    void setNewCerts(qint64 senderMessageId, const QList<QByteArray> &certificates);
    void setRawMessageAnswer(bool parsed, std::shared_ptr<CoreApi::GetMessagesResultData> result);

    void sendMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                     const QList<CoreApi::ApiV2::FileInfo> &files, const QByteArray &message,
                     const QByteArray &header) override;
    void sendServiceMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                            const QByteArray &data) override;
    void sendNonSecretMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                              const QByteArray &data) override;
    void sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &hash, qint64 size) override;
    // The device is recorded by its address only: the test must not touch it.
    void beginFileUpload(qint64 senderMessageId, const CoreApi::PrepareFileUploadData &data,
                         QIODevice *device) override;
    void stopFileUpload(qint64 senderMessageId) override;
    bool takeNewCertsBySenderMessageId(qint64 senderMessageId, QList<QByteArray> &certificates) override;
    void downloadFile(quint64 fileId, signed char resizeNumber, const QString &url, const QString &filePath,
                      qint64 declaredSize) override;
    void downloadHeader(CoreApi::GetHeaderRequestData data) override;
    void getChatMessages(CoreApi::GetChatMessagesRequestData request) override;
    void stopDownload(quint64 fileId, signed char resizeNumber) override;
    void setApiEndpointInfo(const CoreApi::ApiEndpointInfo &info) override;
    void setSmapiAccessToken(const QByteArray &token) override;
    void requestServiceMessages(
        const QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> &serviceMessagesQueryList) override;
    bool getMessageDataFromRawData(qint64 chatId, const QByteArray &rawData,
                                   std::shared_ptr<CoreApi::GetMessagesResultData> *result) override;
    void sendEvent(const QByteArray &event, std::function<void()> done) override;

private:
    void record(const char *name, QVariantList arguments);

    CallLog log_;
    std::unique_ptr<CoreThreadPool> threads_;
    mutable QMutex lock_;
    QHash<qint64, QList<QByteArray>> newCerts_;
    bool rawMessageParsed_ = false;
    std::shared_ptr<CoreApi::GetMessagesResultData> rawMessage_;
};
