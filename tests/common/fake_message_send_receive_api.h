#pragma once

// A send and receive service for the tests of the messages model: it sends and fetches nothing,
// records every request the model makes, and leaves the answers to the test, which emits the
// service's signals itself.
//
//   auto api = std::make_shared<FakeMessageSendReceiveApi>();   // lives on the test's thread
//   api->initialize();                                          // the model needs it initialized
//   api->sentMessages()            each send request (text, file, image): attributes, destination, priority
//   api->queuedUploads             the ids getQueuedUploadIds answers: every one requested
//   api->fullMessageRequests()     each requestReceiveFullMessage's meta information
//   api->pageRequests()            each getChatMessages's params, as the model made them
//   api->deleteRequests()          each requestDeleteMessages's list of messages
//   api->answerPage(opaque, result, messages)   callbackGetChatMessagesResult for one of them
//   api->callNames(), callCount(name), lastCall(name)   every operation, in order
//   emit api->callbackMessageReceivedNotify(id, message, haveMore);   and the other 17 signals
//   api->timeDelta, api->nextOpaque   what getTimeDelta and getUniqueOpaque answer
//   api->decryptedPushes[payload] = out   what processPushMessage gives for a payload (others: false)
//   api->miniBubbleOffline = true         requestMiniBubbleInfo answers 0, as without a server
// The test's thread only.

#include "call_log.h"
#include "core/api/messages/messagesendreceiverapiinterface.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>

class FakeMessageSendReceiveApi : public CoreApi::ApiV2::MessageSendReceiverApiInterface
{
    Q_OBJECT
public:
    struct SentMessage
    {
        CoreApi::ApiV2::MessageUploadAttributes attributes;
        CoreApi::ApiV2::MessageDestinationInfo destination;
        bool priority = false;
    };

    FakeMessageSendReceiveApi();

    QStringList callNames() const { return log_.callNames(); }
    int callCount(const QString &name) const { return log_.callCount(name); }
    QVariantList lastCall(const QString &name) const { return log_.lastCall(name); }
    QList<SentMessage> sentMessages() const { return sent_; }
    QList<CoreApi::ApiV2::MessageMetaInfo> fullMessageRequests() const { return fullRequests_; }
    QList<CoreApi::ApiV2::GetChatMessagesRequestParams> pageRequests() const { return pages_; }
    QList<QList<DeletedMessage>> deleteRequests() const { return deletes_; }
    // As the service answers a page: under the caller's request id.
    void answerPage(quint64 opaque, ChatMessagesApiResult result,
                    const QList<CoreApi::ApiV2::DownloadedMessage> &messages = {});
    void clear();

    qint64 timeDelta = 0;
    quint64 nextOpaque = 1;
    QHash<QByteArray, CoreApi::ApiV2::MessageSendReceiverApiInterface::PushMessageDecrypted> decryptedPushes;
    bool miniBubbleOffline = false;
    // Every query of requestServiceMessages, in order.
    QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> serviceMessageQueries;
    // Called inside each of the three send requests, after the call is recorded.
    std::function<void()> onSendRequested;
    // What getQueuedUploadIds answers: every requested upload's sender message id, and whatever
    // the test adds for rows stored past the model; false instead while uploadsRestored is false.
    QSet<qint64> queuedUploads;
    bool uploadsRestored = true;

    void setInternalComponentsNames(const QString &encryptorName, const QString &decryptorName) override;
    quint64 getUniqueOpaque() override;
    void requestStopUploadOperation(quint64 senderMessageId) override;
    void requestStopDownloadOperation(quint64 serverMessageId, qint8 resizeNumber, quint64 downloadId) override;
    void requestSendMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                            const CoreApi::ApiV2::MessageDestinationInfo &destination, bool priority) override;
    void requestSendFileMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                const CoreApi::ApiV2::MessageDestinationInfo &destination, const QString &filePath,
                                bool priority) override;
    void requestSendImageMessage(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                                 const CoreApi::ApiV2::MessageDestinationInfo &destination,
                                 const QList<QString> &resizePaths, const QString &filePath,
                                 qint64 resizeMask) override;
    void requestReceiveFullMessage(const CoreApi::ApiV2::MessageMetaInfo &metaInfo) override;
    void requestPreviewForUrl(quint64 opaque, const QByteArray &url, quint32 flags) override;
    void requestIV(quint64 opaque, const QByteArray &url, const QByteArray &originalUrl) override;
    quint64 requestMiniBubbleInfo(const QByteArray &url) override;
    qint64 getTimeDelta() override;
    bool isReady() override;
    bool getQueuedUploadIds(QSet<qint64> &ids) override;
    void removeAllScheduledMessagesByChatId(qint64 localChatId) override;
    void setECKeys(const QHash<QByteArray, QByteArray> &keys) override;
    void cancelAllChatMessagesRequests() override;
    void cancelChatMessagesRequest(quint64 opaque) override;
    void getChatMessages(std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> &params) override;
    void getChatUnreadMessageCount(qint64 chatId) override;
    void updateChatLastReadPtr(quint64 chatId, qint64 serverMessageId) override;
    void getModifiedChatsInfoV2(const QDateTime &since) override;
    void setModifiedChatsInfoTimestamp(const QDateTime &timestamp) override;
    void updateModifiedChatsInfoTimestamp(const QDateTime &timestamp) override;
    std::shared_ptr<CoreApi::FileSystemInterface> getFileSystem() override;
    void requestServiceMessages(const QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> &queries) override;
    void updateServiceMessageReadPointers(const QHash<qint64, QByteArray> &readPointers) override;
    void processMessageEditedRawData(qint64 chatId, const QByteArray &rawData) override;
    bool processPushMessage(const QByteArray &payload,
                            CoreApi::ApiV2::MessageSendReceiverApiInterface::PushMessageDecrypted &out) override;
    void requestDeleteMessages(const QList<DeletedMessage> &messages, bool deleteEverywhere) override;
    void messagesStored(const QList<qint64> &serverMessageIds) override;
    // Every server message id the model reported stored, in order.
    QList<qint64> storedServerMessageIds() const { return stored_; }
    // Run at each messagesStored, on the caller's thread, before it is recorded.
    std::function<void()> onMessagesStored;

private:
    void record(const char *name, QVariantList arguments = {}) { log_.record(name, std::move(arguments), true); }
    void requested(const CoreApi::ApiV2::MessageUploadAttributes &attributes,
                   const CoreApi::ApiV2::MessageDestinationInfo &destination, bool priority);

    CallLog log_;
    QList<SentMessage> sent_;
    QList<CoreApi::ApiV2::MessageMetaInfo> fullRequests_;
    QList<CoreApi::ApiV2::GetChatMessagesRequestParams> pages_;
    QList<QList<DeletedMessage>> deletes_;
    QList<qint64> stored_;
};
