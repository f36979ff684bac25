#pragma once

#include "core/storages/abstract_local_storage.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSet>

#include <optional>

// One stored request: its row id, which the sender also uses as the request id of the command it
// stands for, and the payload its sender wrote.
struct CachedRequest
{
    qint64 id = 0;
    QByteArray request;
};

Q_DECLARE_METATYPE(CachedRequest)

// Requests that must survive a restart until the server has confirmed them. Each sender keeps its
// rows under its own tag and reads them back in the order it stored them.
// Storage's thread; getRequestsByTag is also reachable from other threads by a blocking queued
// call by name (return type "QList<CachedRequest>", argument type "CachedRequestTags").
class LocalCachedRequestsStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    // The payload of each tag is defined by the sender that writes it. The values are stored, so
    // they never change; 1, 6, 7, 8 and 15 are not in use.
    enum CachedRequestTags : int {
        PendingUpload = 0,
        PendingDownload = 2,
        AcceptGroupChatInvite = 3,
        GetGroupChatInfo = 4,
        SetGroupChatMute = 5,
        AddToContactList = 9,
        RemoveFromContactList = 10,
        SaveContactVCard = 11,
        DeleteMessages = 12,
        DeleteChat = 13,
        DeleteChatForAll = 14,
        ChatScreenshotTaken = 16,
        MessagingErrorReport = 17,
        ChatLastReadPointer = 18,
        ImportContactsFromAddressBook = 19,
        ServiceMessageReadPointer = 20,
    };
    Q_ENUM(CachedRequestTags)

    LocalCachedRequestsStorageInterface(QSqlDatabase database, QString storageName)
        : AbstractLocalStorage(std::move(database), std::move(storageName))
    {
        qRegisterMetaType<CachedRequest>("CachedRequest");
        qRegisterMetaType<QList<CachedRequest>>("QList<CachedRequest>");
        qRegisterMetaType<CachedRequestTags>("CachedRequestTags");
    }

    // The new row's id, a positive number that only grows; 0 when the row could not be stored.
    virtual qint64 addNewRequest(CachedRequestTags tag, const QByteArray &request) = 0;
    // An id without a row is no error.
    virtual bool removeRequestById(qint64 id) = 0;
    // Every row of the tag, oldest first; empty when there is none or the read failed.
    Q_INVOKABLE virtual QList<CachedRequest> getRequestsByTag(CachedRequestTags tag) = 0;
    virtual bool isRequestExist(qint64 id) = 0;
    // Which of the ids have a row, read in one go; nullopt when the read failed, which says
    // nothing about any of them.
    virtual std::optional<QSet<qint64>> existingRequests(const QList<qint64> &ids) = 0;
    virtual bool removeRequestsByTag(CachedRequestTags tag) = 0;
};
