#pragma once

#include "core/components/corecomponent.h"
#include "core/network/http/api_endpoint_info.h"
#include "core/network/http/message_service_types.h"
#include "core/types/analytics_interface.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;

namespace CoreApi::ApiV2 {

// What the send and receive service asks of the message service. The component lives on
// MessageServiceClientThread: callers queue every operation there, except setSmapiAccessToken,
// takeNewCertsBySenderMessageId and getMessageDataFromRawData, which may be called from any thread.
// Every outcome leaves as a signal emitted on the component's thread.
class MessageServiceClientInterface : public CoreComponent, public AnalyticsInterface
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    virtual void sendMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                             const QList<CoreApi::ApiV2::FileInfo> &files, const QByteArray &message,
                             const QByteArray &header)
        = 0;
    virtual void sendServiceMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                                    const QByteArray &data)
        = 0;
    virtual void sendNonSecretMessage(qint64 senderMessageId, const CoreApi::ApiV2::FileInfo &info,
                                      const QByteArray &data)
        = 0;
    virtual void sendPrepareFileUploadData(qint64 senderMessageId, const QByteArray &hash, qint64 size) = 0;
    // The device stays the caller's and must live until the upload's result.
    virtual void beginFileUpload(qint64 senderMessageId, const CoreApi::PrepareFileUploadData &data, QIODevice *device)
        = 0;
    virtual void stopFileUpload(qint64 senderMessageId) = 0;
    // Any thread. Hands out, once, the certificates of the latest mismatch answer for the id.
    virtual bool takeNewCertsBySenderMessageId(qint64 senderMessageId, QList<QByteArray> &certificates) = 0;
    // declaredSize: the content's size as its sender declared it. An answer longer than that and the
    // padding of a stored block (MessageServiceClient::kContentBlockPadding) ends the download as
    // Failed, and the target is removed.
    virtual void downloadFile(quint64 fileId, signed char resizeNumber, const QString &url, const QString &filePath,
                              qint64 declaredSize)
        = 0;
    virtual void downloadHeader(CoreApi::GetHeaderRequestData data) = 0;
    virtual void getChatMessages(CoreApi::GetChatMessagesRequestData request) = 0;
    virtual void stopDownload(quint64 fileId, signed char resizeNumber) = 0;
    virtual void setApiEndpointInfo(const CoreApi::ApiEndpointInfo &info) = 0;
    // Any thread; applied on the component's thread.
    virtual void setSmapiAccessToken(const QByteArray &token) = 0;
    virtual void
    requestServiceMessages(const QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> &serviceMessagesQueryList)
        = 0;
    // Any thread; touches no member.
    virtual bool getMessageDataFromRawData(qint64 chatId, const QByteArray &rawData,
                                           std::shared_ptr<CoreApi::GetMessagesResultData> *result)
        = 0;

signals:
    void callbackSendMessageResult(qlonglong senderMessageId, CoreApi::MessageServiceRequestResult result,
                                   qlonglong serverMessageId, QDateTime created);
    void callbackSendFileResult(qlonglong senderMessageId, CoreApi::MessageServiceRequestResult result);
    void callbackHeaderDownloadResult(qulonglong serverMessageId, CoreApi::MessageServiceRequestResult result,
                                      QByteArray headerData);
    void callbackPrepareFileUploadDataResult(qlonglong senderMessageId, CoreApi::MessageServiceRequestResult result,
                                             CoreApi::PrepareFileUploadData data);
    void callbackFileDownloadResult(qulonglong fileId, signed char resizeNumber,
                                    CoreApi::MessageServiceRequestResult result);
    void callbackUploadProgress(qlonglong senderMessageId, qlonglong byteSent, qlonglong bytesTotal);
    void callbackDownloadProgress(qulonglong fileId, signed char resizeNumber, qlonglong byteSent,
                                  qlonglong bytesTotal);
    void callbackGetChatMessagesResult(qlonglong opaque, CoreApi::MessageServiceRequestResult result,
                                       QList<std::shared_ptr<CoreApi::GetMessagesResultData>> resultData);
    void callbackGetServiceMessagesResult(CoreApi::MessageServiceRequestResult result,
                                          QList<std::shared_ptr<CoreApi::GetMessagesResultData>> resultData,
                                          QHash<qint64, QByteArray> serviceMessageLastReadPointers);
    // Once the endpoint and the token are both applied, and again at every later change of either.
    void callbackReady();
    // A reply came over a TLS session whose ticket differs from the configured one.
    void newSessionTicket(QByteArray replySessionTicket, int sessionTicketLifeTimeHint);
};

} // namespace CoreApi::ApiV2
