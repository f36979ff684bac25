#pragma once

// The group chat server API between a fake connection and a real cached-request table.
//
//   GroupChatApiFixture fixture;     a container in a temp dir, the storage and the API on the
//                                    test's thread, the fake connection on its own thread; all
//                                    initialized. restart() drops the API and the storage and
//                                    opens both again on the same database, as a new run would.
//   fixture.signIn()                 the connection reports ConnectionOnline (directly: the API
//                                    lives on the emitting thread).
//   fixture.sentCalls()              every request the fake has logged, once all that the API
//                                    has queued so far have arrived; the log starts over.
//                                    sentArguments(name) and sentNames() read it the same way.
//   fixture.log                      the API's signals, one line each: the name, then each
//                                    argument (enums by name, null strings and arrays as null).
//   fixture.rows(tag)                the payloads of the table's rows of a tag, oldest first.

#include "../storages/container_database_fixture.h"
#include "core/api/groupchatserverapi/group_chat_server_api.h"
#include "core/storages/local_cached_requests_storage.h"
#include "fake_frontend_connection.h"

#include <QDebug>
#include <QStringList>
#include <QtTest>

#include <memory>

namespace group_chat_test {

using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;
using Api = GroupChatServerApiInterface;

inline QString describe(const QString &text)
{
    return text.isNull() ? QStringLiteral("null") : QLatin1Char('"') + text + QLatin1Char('"');
}

inline QString describe(const QByteArray &bytes)
{
    return bytes.isNull() ? QStringLiteral("null") : QLatin1Char('"') + QString::fromLatin1(bytes) + QLatin1Char('"');
}

inline QString describe(const CoreApi::IVUrlInfo &info)
{
    return QStringLiteral("{%1 %2 %3}").arg(describe(info.originalUrl), describe(info.url)).arg(info.type);
}

// Records are passed on untouched; one field tells them apart.
inline QString describe(const GetGroupChatResultParamsV4 &params)
{
    return QStringLiteral("{") + describe(params.chatName) + QLatin1Char('}');
}

inline QString describe(const ChatInfoParams &params)
{
    return QStringLiteral("{") + describe(params.chatName) + QLatin1Char('}');
}

inline QString describe(const ChatCommentsInfoParams &params)
{
    return QStringLiteral("{%1}").arg(params.commentsCount);
}

inline QString describe(const CheckAndGetChatInfoIfChangedResultParams &params)
{
    return QStringLiteral("{") + describe(params.chatName) + QLatin1Char('}');
}

inline QString describe(uchar value)
{
    return QString::number(value);
}

inline QString describe(CoreApi::ChatActivity activity)
{
    return QString::number(static_cast<int>(activity));
}

template<typename T> QString describe(const T &value)
{
    QString text;
    QDebug(&text).noquote().nospace() << value;
    return text;
}

// The API's signals as lines, in emission order.
class SignalLog : public QObject
{
public:
    explicit SignalLog(GroupChatServerApiInterface *api) { attach(api); }

    void attach(GroupChatServerApiInterface *api)
    {
        lines.clear();
        QObject::disconnect(api, nullptr, this, nullptr);
        record(api, "callbackNewSingleChatResult", &Api::callbackNewSingleChatResult);
        record(api, "callbackCreateGroupChatV3Result", &Api::callbackCreateGroupChatV3Result);
        record(api, "callbackGetGroupChatInfoV4Result", &Api::callbackGetGroupChatInfoV4Result);
        record(api, "callbackCheckAndGetChatInfoIfChangedResult", &Api::callbackCheckAndGetChatInfoIfChangedResult);
        record(api, "callbackGetLinkedChatInfoByUrlResult", &Api::callbackGetLinkedChatInfoByUrlResult);
        record(api, "callbackGetChatCommentsInfoByUrlResult", &Api::callbackGetChatCommentsInfoByUrlResult);
        record(api, "callbackGetGroupBigAvatarV2Result", &Api::callbackGetGroupBigAvatarV2Result);
        record(api, "callbackUpdateGroupChatNameResult", &Api::callbackUpdateGroupChatNameResult);
        record(api, "callbackUpdateGroupChatAvatarV2Result", &Api::callbackUpdateGroupChatAvatarV2Result);
        record(api, "callbackAddNewGroupChatUserResult", &Api::callbackAddNewGroupChatUserResult);
        record(api, "callbackDeleteGroupChatUserResult", &Api::callbackDeleteGroupChatUserResult);
        record(api, "callbackSetGroupChatAdminResult", &Api::callbackSetGroupChatAdminResult);
        record(api, "callbackUpdateGroupChatMembersResult", &Api::callbackUpdateGroupChatMembersResult);
        record(api, "callbackCloseGroupChatResult", &Api::callbackCloseGroupChatResult);
        record(api, "callbackLeaveGroupChatResult", &Api::callbackLeaveGroupChatResult);
        record(api, "callbackGroupChatActivityStatusNotify", &Api::callbackGroupChatActivityStatusNotify);
        record(api, "callbackGetUserGroupChatsResult", &Api::callbackGetUserGroupChatsResult);
        record(api, "callbackGroupsScheduled", &Api::callbackGroupsScheduled);
        record(api, "callbackChatScreenshotTakenResult", &Api::callbackChatScreenshotTakenResult);
        record(api, "callbackJoinUrlResult", &Api::callbackJoinUrlResult);
        record(api, "callbackJoinToChatResult", &Api::callbackJoinToChatResult);
        record(api, "callbackCreateOrJoinNewGroupChatResult", &Api::callbackCreateOrJoinNewGroupChatResult);
        record(api, "callbackWhichUrlResult", &Api::callbackWhichUrlResult);
        record(api, "callbackDeleteChatResult", &Api::callbackDeleteChatResult);
        record(api, "callbackDeleteChatForAllResult", &Api::callbackDeleteChatForAllResult);
    }

    QStringList lines;

private:
    template<typename... Args>
    void record(GroupChatServerApiInterface *api, const char *name, void (Api::*signal)(Args...))
    {
        connect(api, signal, this, [this, name](Args... arguments) {
            QStringList parts {QString::fromLatin1(name)};
            (parts.append(describe(arguments)), ...);
            lines.append(parts.join(QLatin1Char(' ')));
        });
    }
};

class GroupChatApiFixture
{
public:
    GroupChatApiFixture() : connection(std::make_shared<FakeFrontendConnection>())
    {
        connection->setInitialized(true);
        open();
    }

    ~GroupChatApiFixture() { close(); }

    void restart()
    {
        close();
        open();
    }

    void signIn(FrontendConnectionInterface::ConnectionState state = FrontendConnectionInterface::ConnectionOnline)
    {
        connection->setConnectionState(state, true);
    }

    // The fake takes posted and queued calls in order, so once a marker queued after them has
    // arrived, so have they.
    QList<FakeFrontendConnection::Call> sentCalls()
    {
        const QString marker = QStringLiteral("setIosXcodeVersion");
        const int markers = connection->callCount(marker) + 1;
        QMetaObject::invokeMethod(connection.get(), "setIosXcodeVersion", Qt::QueuedConnection, Q_ARG(bool, false));
        if (!connection->waitForCall(marker, markers))
            qWarning() << "the fake connection did not take the marker call";
        QList<FakeFrontendConnection::Call> calls;
        for (const auto &call : connection->calls())
            if (call.name != marker)
                calls.append(call);
        connection->clearCalls();
        return calls;
    }

    // The arguments of each request of that name, in order.
    QList<QVariantList> sentArguments(const QString &name)
    {
        QList<QVariantList> arguments;
        for (const auto &call : sentCalls())
            if (call.name == name)
                arguments.append(call.arguments);
        return arguments;
    }

    QStringList sentNames()
    {
        QStringList names;
        for (const auto &call : sentCalls())
            names.append(call.name);
        return names;
    }

    QList<QByteArray> rows(Tag tag)
    {
        QList<QByteArray> payloads;
        for (const CachedRequest &row : storage->getRequestsByTag(tag))
            payloads.append(row.request);
        return payloads;
    }

    QList<qint64> rowIds(Tag tag)
    {
        QList<qint64> ids;
        for (const CachedRequest &row : storage->getRequestsByTag(tag))
            ids.append(row.id);
        return ids;
    }

    ContainerDatabaseFixture database;
    std::shared_ptr<FakeFrontendConnection> connection;
    std::shared_ptr<LocalCachedRequestsStorage> storage;
    std::shared_ptr<GroupChatServerAPI> api;
    std::unique_ptr<SignalLog> log;

private:
    void open()
    {
        storage = std::make_shared<LocalCachedRequestsStorage>(nullptr, database.database());
        QVERIFY(storage->initialize());
        api = std::make_shared<GroupChatServerAPI>(nullptr, connection, storage);
        QVERIFY(api->initialize());
        log = std::make_unique<SignalLog>(api.get());
    }

    void close()
    {
        log.reset();
        if (api)
            api->deinitialize();
        api.reset();
        if (storage)
            storage->deinitialize();
        storage.reset();
    }
};

} // namespace group_chat_test
