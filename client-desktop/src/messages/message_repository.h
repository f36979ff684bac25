#pragma once

#include "entries/message_entry.h"
#include "entries/message_processor.h"
#include "interfaces/i_message_repository.h"
#include "records/contact.h"
#include "repositories/core_side.h"
#include "repositories/lifetime_token.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QSharedPointer>
#include <QUrl>
#include <QVector>

#include <memory>

// "app.MessageRepository". Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcMessageRepository)

class MiniBubbleMessageEntry;

// The chat data of an invitation card as the core answered it for one short link. A value, owned by
// the repository's card cache; GUI thread.
struct MiniBubbleInfo
{
    QString internalUrl;
    QString chatDisplayName;
    QByteArray avatar;
};

// The GUI side's store of message entries. The core's message events arrive on the chats area's
// thread, where the message's data is gathered at once; the entry is built from it here on the GUI
// thread, cached (at most 1000, the least recently looked up leaving first; an entry that leaves
// stays valid for whoever holds it) and announced. Pages of a chat's ids are answered once every
// entry of the page is cached. The core is read and answered through its CoreSide, so nothing on
// the core's side reads this object, a QPointer to it or the Registry there. GUI thread, except the
// _nonGUI functions (the chats area's thread).
class MessageRepository : public IMessageRepository
{
    Q_OBJECT

public:
    explicit MessageRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent = nullptr);
    ~MessageRepository() override;

    QSharedPointer<MessageEntry> findMessage(qint64 messageId) const override;
    void clearCache() override;
    const MessageProcessor &messageProcessor() override { return messageProcessor_; }
    void requestLoadEntry(qint64 messageId) override;
    qint64 requestFetchChatMessages(qint64 chatId, const FetchOptions &options, const FetchDelegate &delegate) override;
    void requestMessage(qint64 messageId, const MessageDelegate &delegate) override;
    void requestMessageThumbnailData(qint64 messageId,
                                     const Delegate<long long, const QByteArray &> &delegate) const override;
    void requestAttachmentData(qint64 messageId, const Delegate<const AttachmentData &> &delegate) const override;
    void requestNewDeviceInfo(qint64 messageId) override;
    void requestCommentsInfo(const QString &url, const CommentsInfoDelegate &delegate) override;
    // For a cached invitation card, requestMiniBubbleUpdate.
    void requestUpdateMessage(qint64 messageId) override;
    // One wait per contact and message, however often a row asks for the same name.
    void addWaitForContactLoaded(qint64 contactId, qint64 messageId) override;
    // Found ids come back without repeats, at most limit of them, and only those of messages of
    // the chat the core still knows, so that every delivered id has its entry cached.
    void requestMessagesSearch(qint64 chatId, const QString &searchText, qint64 fromMsgId, qint64 limit,
                               const SearchMessagesDelegate &delegate) override;
    void requestAttachmentsByType(qint64 chatId, const CoreApi::SearchFilter &filter,
                                  const SearchMessagesDelegate &delegate) override;

    // Takes the entry and caches it under its id, in the place of one cached there.
    QSharedPointer<MessageEntry> addMessage(MessageEntry *entry);
    // The entry of the gathered data, marked loaded unless its kind needs a second step; null for
    // data of a message the core does not know. An invitation card takes its chat's data from the
    // card cache when it holds the card's short link.
    MessageEntry *createEntry(const MessageEntry::GhostDataType &ghost);
    // False for the kinds whose data comes in a second step: files, images, voice, captchas and the
    // new-device notice.
    static bool checkIfLoaded(const MessageEntry *entry);

    // The end of an attachment's second loading step: the record goes into the cached entry while it
    // is loading, which is then loaded and announced, and so is every cached reply to it, which
    // quotes the file. A record for an entry not cached, or not loading, is dropped.
    void handleAttachmentDataResult(const AttachmentData &data);
    // A voice entry's duration and levels, asked of the chat service for the file of its URL; the
    // answer goes into the entry, which is announced again, also once it is loaded.
    void requestVoiceDurationAndLevels(const QSharedPointer<MessageEntry> &entry);
    // The voice URL of a loaded voice entry, empty for any other entry (asking one not loaded would
    // start its load).
    static QUrl loadedVoiceUrl(MessageEntry *entry);
    // A received voice message is loaded before its file is here, and its load had nothing to read:
    // once a content change points the loaded entry at a file other than before, it reads that one.
    void readArrivedVoiceFile(const QSharedPointer<MessageEntry> &entry, const QUrl &voiceUrlBefore);
    // The end of a captcha's second loading step, as above; the entry takes a URL of code 0 only.
    void handleCaptchaDataResult(const ImageData &data);
    // The end of a new-device notice's load: the details go into the cached notice while it is
    // loading, which is then announced. An answer for an entry not cached, not loading, or not a
    // service notice is dropped.
    void handleNewDeviceInfoResult(qint64 messageId, const CoreApi::MessageNewDeviceInfo &info);
    // Invitation cards (message_repository_cards.cpp). One request per short link at a time: the
    // card joins the link's waiting cards and the first of them asks the core, whose answer fills
    // every waiting card (each as often as it asked) and is cached for cards built later (at most
    // 100 links, the least recently used leaving first). A card asks again at every call, cached or
    // not. Without a chats area nothing is asked; an answer that finds no chats area on the core's
    // side frees the link, so that a later card asks again.
    void requestMiniBubbleUpdate(const QSharedPointer<MiniBubbleMessageEntry> &card);
    void onMiniBubbleDataResult_GUI(const QString &shortUrl, CoreApi::MessageMiniBubbleInfoResult result,
                                    const QString &internalUrl, const QString &chatDisplayName,
                                    const QByteArray &avatar);
    // Writes the record into the card: name, internal link, avatar bytes and the avatar's URL.
    static void handleMiniBubbleData(MiniBubbleMessageEntry *card, const MiniBubbleInfo &info);
    // The short links waiting for an answer, with the cards (ids) that wait; for the tests' eyes.
    QHash<QString, QVector<qint64>> miniBubblesAwaited() const { return waitForMiniBubble_; }

    // Reads the image's resizes anew and gives them to its cached entry, which is announced; a
    // failed read, an entry not cached or not an image, changes nothing and announces nothing.
    void requestImageResizes(qint64 messageId);

    // The chats area's thread: the message's data as the core answers it now; a call message's record
    // comes from the calls area, which lives on the same thread and is reached through core.
    static MessageEntry::GhostDataType fetchMessageGhostData_nonGUI(qint64 messageId,
                                                                    CoreApi::ChatsGeneratedInterface &chats,
                                                                    const CoreSide<MessageRepository> &core);
    // The chats area's thread: an attachment's file data from the message's information (the code
    // of that answer on each of its fields) and its thumbnail.
    static AttachmentData fetchAttachmentData_nonGUI(qint64 messageId, const CoreApi::MessageInfoResult &info,
                                                     CoreApi::ChatsGeneratedInterface &chats);

public slots:
    void onMessagesRemoved(qint64 chatId, QList<qint64> messagesIds);
    void onContactLoaded(QSharedPointer<::Contact> contact);
    // The core's resize events, queued here: both refresh the image's resizes.
    void onMessageResizeStateChanged(qint64 chatId, qint64 messageId, qint8 resizeNumber);
    void onMessageResizeProgressChanged(qint64 chatId, qint64 messageId, qint8 resizeNumber);

private:
    void makeConnections();
    void loadEntry(qint64 messageId);

    // The slots of the change events, each run where the chats area emitted, inside the lifetime
    // token.
    void onMessageAdded_nonGUI(qint64 chatId, qint64 messageId);
    void onMessageChanged_nonGUI(qint64 chatId, qint64 messageId);
    void onMessageDeliveryStatusChanged_nonGUI(qint64 chatId, qint64 messageId);
    void onMessageContentStateChanged_nonGUI(qint64 chatId, qint64 messageId);
    void onMessageContentProgressChanged_nonGUI(qint64 chatId, qint64 messageId);
    void onLastChatMessageChanged_nonGUI(qint64 chatId, qint64 messageId);
    void onMessageEdited_nonGUI(qint64 chatId, qint64 messageId);
    // Every message of a page, and those it replies to outside it; none without the chats area.
    static std::optional<QList<MessageEntry::GhostDataType>>
    fetchPage_nonGUI(const CoreApi::MessagesIdsResultV2 &result, CoreApi::ChatsGeneratedInterface *chats,
                     const CoreSide<MessageRepository> &core);
    // The GUI step of a page: caches every gathered entry, then answers.
    void handleFetchedPage(qint64 chatId, FetchOptions options, const CoreApi::MessagesIdsResultV2 &result,
                           const QList<MessageEntry::GhostDataType> &ghosts, const FetchDelegate &delegate,
                           qint64 requestId);
    // The chats area's thread, inside the core's answer to a search: gathers every found message
    // there and posts the GUI step, which caches them and then delivers.
    static void onMessagesSearch_nonGUI(const CoreSide<MessageRepository> &core, const CoreApi::IntResult &res,
                                        qint64 chatId, qint64 fromMsgId, qint64 limit, QList<qint64> foundMessages,
                                        qint64 askedLimit, const SearchMessagesDelegate &delegate);
    // The GUI step of a search: caches the found entries, then delivers those of the chat.
    void handleFoundMessages(qint64 chatId, qint64 fromMsgId, qint64 limit,
                             const QList<MessageEntry::GhostDataType> &ghosts, const SearchMessagesDelegate &delegate);
    // The GUI thread: delivers an attachment listing on success, else logs.
    static void onAttachmentsByType_nonGUI(const CoreApi::IntResult &result, qint64 chatId, qint64 fromMessageId,
                                           qint64 limit, QList<qint64> foundMessages,
                                           const SearchMessagesDelegate &delegate);
    // Caches the entry of the data unless the core did not know the message.
    void cacheEntry(const MessageEntry::GhostDataType &ghost);

    // Ended first thing in the destructor, so that no core-side work posts here afterwards.
    LifetimeToken lifetime_;
    const CoreSide<MessageRepository> core_;
    MessageProcessor messageProcessor_;
    QHash<qint64, QVector<qint64>> waitForContactLoaded_;
    mutable QCache<qint64, QSharedPointer<MessageEntry>> cache_;
    QCache<QString, MiniBubbleInfo> miniBubbleCache_;
    QHash<QString, QVector<qint64>> waitForMiniBubble_;
    qint64 lastRequestId_ = 0;
    ConnectionsBank connections_;
};
