/*
 * Puts a messages storage on top of the container fixture and wraps its calls so that a test can
 * build a message, store it and read it back in one line each. message() fills the data, add()
 * stores it and answers the id, and read() or count() look at the result through the storage or by
 * plain SQL on the same database.
 */
#pragma once

#include "container_database_fixture.h"
#include "core/storages/local_messages_storage.h"
#include "core/types/errors_reports_api_interface.h"

#include <QDateTime>
#include <QtTest>

#include <memory>

// An initialized messages storage on a fresh container, and short ways to fill it.
class MessagesStorageFixture : public ContainerDatabaseFixture
{
public:
    using Data = LocalMessagesStorageInterface::_MessageData;
    using MessagePtr = LocalMessagesStorage::MessagePtr;

    // The base class is built first, so its database and container are already there to be passed
    // on.
    explicit MessagesStorageFixture(std::shared_ptr<ErrorsReportsApiInterface> errorsApi = nullptr)
        : storage_(std::make_unique<LocalMessagesStorage>(nullptr, database(), container(), std::move(errorsApi)))
    {
        initialized_ = storage_->initialize();
    }

    // The storage works on the base's database, which the base destructor closes, so it has to go
    // first.
    ~MessagesStorageFixture() { storage_.reset(); }

    bool initialized() const { return initialized_; }
    LocalMessagesStorage &storage() { return *storage_; }

    static QDateTime at(qint64 seconds)
    {
        // A fixed base keeps the tests independent of the clock: at(5) is 1700000005000 ms.
        return QDateTime::fromMSecsSinceEpoch(1700000000000 + seconds * 1000, Qt::UTC);
    }

    static Data message(qint64 chatId, qint64 seconds, const QString &text = QString(),
                        CoreApi::MessageType type = CoreApi::MessageType::Incoming)
    {
        Data data;
        data.chatId = chatId;
        data.dateTime = at(seconds);
        data.text = text;
        data.type = type;
        data.senderHash = QByteArrayLiteral("sender");
        return data;
    }

    // Stores the message and answers its id; 0 when the storage refused it.
    qint64 add(const Data &data)
    {
        qint64 id = 0;
        return storage_->addNewMessage(data, id, false) ? id : 0;
    }

    qint64 addWithType(const Data &data, const QByteArray &mimeType)
    {
        ContentFileInfo content;
        content.fileMimeType = mimeType;
        qint64 id = 0;
        qint64 thumbnailId = 0;
        return storage_->addNewMessageWithContent(data, content, id, thumbnailId, false) ? id : 0;
    }

    MessagePtr read(qint64 id)
    {
        MessagePtr message;
        storage_->getChatMessage(id, message);
        // Stays empty unless the storage sets it, so check it before use.
        return message;
    }

    static QList<qint64> ids(const QList<MessagePtr> &messages)
    {
        QList<qint64> result;
        for (const MessagePtr &message : messages)
            result.append(message->id);
        return result;
    }

    // A statement that fails also counts as 0.
    qint64 count(const QString &sql, const QVariantList &values = {}) { return scalar(sql, values).toLongLong(); }

private:
    std::unique_ptr<LocalMessagesStorage> storage_;
    bool initialized_ = false;
};
