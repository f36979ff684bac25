#pragma once

#include "entries/message_entry.h"
#include "entries/message_processor.h"
#include "interfaces/i_message_repository.h"
#include "repositories/attachment_data.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSharedPointer>

// The message repository as the entries and the models see it: entries the test puts in, the real
// text processor, and a record of every load asked for and every wait for a contact, in order. It
// announces nothing by itself; a test emits its signals. Registered in the Registry for the life of
// a RegisteredMessageRepository. GUI thread.
class FakeMessageRepository : public IMessageRepository
{
    Q_OBJECT

public:
    using IMessageRepository::IMessageRepository;

    QSharedPointer<MessageEntry> findMessage(qint64 messageId) const override { return entries_.value(messageId); }
    void clearCache() override;
    const MessageProcessor &messageProcessor() override { return processor_; }
    void requestLoadEntry(qint64 messageId) override { loads.append(messageId); }
    // Kept for the test to answer; the ids count from 1.
    qint64 requestFetchChatMessages(qint64 chatId, const FetchOptions &options, const FetchDelegate &delegate) override;
    // Kept for the test to answer.
    void requestMessage(qint64 messageId, const MessageDelegate &delegate) override;
    // Kept for the test to answer.
    void requestMessageThumbnailData(qint64 messageId,
                                     const Delegate<long long, const QByteArray &> &delegate) const override
    {
        thumbnailRequests.append({messageId, delegate});
    }
    void requestAttachmentData(qint64 messageId, const Delegate<const AttachmentData &> &delegate) const override
    {
        attachmentRequests.append({messageId, delegate});
    }
    void requestNewDeviceInfo(qint64 messageId) override { newDeviceInfoRequests.append(messageId); }
    // Kept for the test to answer.
    void requestCommentsInfo(const QString &url, const CommentsInfoDelegate &delegate) override
    {
        commentsRequests.append({url, delegate});
    }
    void requestUpdateMessage(qint64 messageId) override { updateRequests.append(messageId); }
    void addWaitForContactLoaded(qint64 contactId, qint64 messageId) override { waits.append({contactId, messageId}); }
    // Both kept for the test to answer.
    void requestMessagesSearch(qint64 chatId, const QString &searchText, qint64 fromMsgId, qint64 limit,
                               const SearchMessagesDelegate &delegate) override
    {
        searches.append({chatId, searchText, fromMsgId, limit, {}, delegate});
    }
    void requestAttachmentsByType(qint64 chatId, const CoreApi::SearchFilter &filter,
                                  const SearchMessagesDelegate &delegate) override
    {
        attachmentListings.append({chatId, filter.searchText, 0, 999, filter, delegate});
    }

    // Caches the entry under its id, replacing one with the same id.
    void addEntry(const QSharedPointer<MessageEntry> &entry);

    struct Fetch
    {
        qint64 chatId = 0;
        FetchOptions options;
        FetchDelegate delegate;
    };

    struct Search
    {
        qint64 chatId = 0;
        QString text;
        qint64 fromMsgId = 0;
        qint64 limit = 0;
        // An attachment listing's; a text search's is the default.
        CoreApi::SearchFilter filter;
        SearchMessagesDelegate delegate;
    };

    QList<Search> searches;
    QList<Search> attachmentListings;
    QList<qint64> loads;
    QList<qint64> newDeviceInfoRequests;
    QList<QPair<QString, CommentsInfoDelegate>> commentsRequests;
    QList<qint64> updateRequests;
    QList<Fetch> fetches;
    QList<QPair<qint64, MessageDelegate>> messageRequests;
    // Asked through const operations, as the image providers ask.
    mutable QList<QPair<qint64, Delegate<long long, const QByteArray &>>> thumbnailRequests;
    mutable QList<QPair<qint64, Delegate<const AttachmentData &>>> attachmentRequests;
    // (contact id, message id) pairs.
    QList<QPair<qint64, qint64>> waits;
    int clearCount = 0;

private:
    MessageProcessor processor_;
    QHash<qint64, QSharedPointer<MessageEntry>> entries_;
};

// Registers a new fake under IMessageRepository and removes (deletes) it again at the end of the
// scope. Test thread.
class RegisteredMessageRepository
{
public:
    RegisteredMessageRepository();
    ~RegisteredMessageRepository();

    RegisteredMessageRepository(const RegisteredMessageRepository &) = delete;
    RegisteredMessageRepository &operator=(const RegisteredMessageRepository &) = delete;

    FakeMessageRepository *operator->() const { return repository_; }
    FakeMessageRepository &operator*() const { return *repository_; }

private:
    FakeMessageRepository *const repository_;
};
