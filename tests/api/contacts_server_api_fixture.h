#pragma once

// The contacts server API on a thread of its own, between a fake connection (on its own thread)
// and a real cached-request table on the test's thread, so every hand-over between the three
// crosses threads as it does in the core.
//
//   ContactsApiFixture fixture;      a container in a temp dir, the storage, the fake and the API,
//                                    all initialized. restart() drops the API and the storage and
//                                    opens both again on the same database, as a new run would.
//   fixture.signIn()                 the connection reports ConnectionOnline.
//   fixture.log                      the API's signals as the test's thread received them, one line
//                                    each: the name, then each argument (enums by name).
//   fixture.rows(tag)                the rows of a tag, oldest first.
//   fixture.answer(name, args...)    emits the fake's answer signal of that name.

#include "../storages/container_database_fixture.h"
#include "core/api/contactsserverapi/contacts_server_api.h"
#include "core/storages/local_cached_requests_storage.h"
#include "core/utils/corethread.h"
#include "fake_frontend_connection.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QtTest>

#include <memory>

namespace contacts_test {

using Api = ContactsServerApiInterface;
using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;
using VCard = Api::VCard;

inline QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The request id a logged request carries first.
inline quint64 opaqueOf(const QVariantList &call)
{
    return call.value(0).value<quint64>();
}

inline QString describe(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

inline QString describe(const VCard &card)
{
    QStringList credentials;
    for (const Api::VCardCredential &credential : card.credentials)
        credentials << QStringLiteral("%1:%2:%3")
                           .arg(credential.type)
                           .arg(credential.value, QString::fromLatin1(credential.hash.toHex().left(8)));
    return QStringLiteral("{%1|%2|%3}").arg(card.name, card.company, credentials.join(QLatin1Char(',')));
}

template<typename Enum> QString describeEnum(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

class ContactsApiFixture
{
public:
    ContactsApiFixture()
        : pool_(std::make_unique<CoreThreadPool>()), connection(std::make_shared<FakeFrontendConnection>())
    {
        connection->setInitialized(true);
        open();
    }

    ~ContactsApiFixture() { close(); }

    void restart()
    {
        close();
        open();
    }

    void signIn() { connection->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true); }

    QList<CachedRequest> rows(Tag tag) { return storage->getRequestsByTag(tag); }

    // Waits until the fake has logged `count` calls of that name, then gives their arguments.
    QList<QVariantList> sent(const QString &name, int count)
    {
        if (!connection->waitForCall(name, count))
            qWarning() << "waited in vain for" << count << name << "calls; have" << connection->callCount(name);
        return connection->callsNamed(name);
    }

    // Lets every post in flight between the three threads land.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(10);
            QCoreApplication::processEvents();
        }
    }

    ContainerDatabaseFixture database;
    std::unique_ptr<CoreThreadPool> pool_;
    std::shared_ptr<FakeFrontendConnection> connection;
    std::shared_ptr<LocalCachedRequestsStorage> storage;
    std::shared_ptr<ContactsServerApi> api;
    QStringList log;
    QObject receiver;

private:
    void open()
    {
        storage = std::make_shared<LocalCachedRequestsStorage>(nullptr, database.database());
        QVERIFY(storage->initialize());
        api = std::make_shared<ContactsServerApi>(pool_->thread(CoreThreadPool::ServerConnectionThread), connection,
                                                  storage);
        api->setObjectName(QStringLiteral("contactsServerApi_"));
        record();
        QVERIFY(api->initialize());
    }

    void close()
    {
        if (!api)
            return;
        api->deinitialize();
        settle();
        // Destroyed where it lives no longer: its thread may still be running events of its own.
        ContactsServerApi *const a = api.get();
        QThread *const home = QThread::currentThread();
        QMetaObject::invokeMethod(
            a, [a, home] { a->moveToThread(home); }, Qt::BlockingQueuedConnection);
        api.reset();
        storage.reset();
        log.clear();
    }

    template<typename... Args> void line(const char *name, const Args &...args)
    {
        QStringList parts {QString::fromLatin1(name)};
        (parts << ... << describeValue(args));
        log << parts.join(QLatin1Char(' '));
    }

    static QString describeValue(const QByteArray &value) { return describe(value); }
    static QString describeValue(const VCard &value) { return describe(value); }
    static QString describeValue(qlonglong value) { return QString::number(value); }
    static QString describeValue(qulonglong value) { return QString::number(value); }
    static QString describeValue(Api::GetFromServerResult value) { return describeEnum(value); }
    static QString describeValue(Api::PublishMyVCardResult value) { return describeEnum(value); }
    static QString describeValue(Api::BlockListResult value) { return describeEnum(value); }
    static QString describeValue(CoreApi::ChatActivity value) { return QString::number(int(value)); }
    static QString describeValue(const QList<QByteArray> &value)
    {
        QStringList items;
        for (const QByteArray &item : value)
            items << describe(item);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    static QString describeValue(const QList<ContactListRecord> &value)
    {
        QStringList items;
        for (const ContactListRecord &item : value)
            items << describe(item.hash);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    // Queued to the test's thread: the log is only touched there.
    void record()
    {
        Api *const a = api.get();
        QObject::connect(
            a, &Api::callbackGetUserVCardResult, &receiver,
            [this](QByteArray h, Api::GetFromServerResult r, VCard v) { line("callbackGetUserVCardResult", h, r, v); });
        QObject::connect(a, &Api::callbackGetUserAvatarResult, &receiver,
                         [this](QByteArray h, Api::GetFromServerResult r, QByteArray v) {
                             line("callbackGetUserAvatarResult", h, r, v);
                         });
        QObject::connect(a, &Api::callbackPublishMyVCardResult, &receiver,
                         [this](Api::PublishMyVCardResult r) { line("callbackPublishMyVCardResult", r); });
        QObject::connect(a, &Api::callbackUserActivityReceived, &receiver,
                         [this](QByteArray h, CoreApi::ChatActivity v) { line("callbackUserActivityReceived", h, v); });
        QObject::connect(a, &Api::callbackBlockedContactsListReceived, &receiver,
                         [this](qulonglong id, Api::BlockListResult r, QList<QByteArray> list) {
                             line("callbackBlockedContactsListReceived", id, r, list);
                         });
        QObject::connect(
            a, &Api::callbackAddContactToBlockListResult, &receiver,
            [this](qulonglong id, Api::BlockListResult r) { line("callbackAddContactToBlockListResult", id, r); });
        QObject::connect(
            a, &Api::callbackRemoveContactFromBlockListResult, &receiver,
            [this](qulonglong id, Api::BlockListResult r) { line("callbackRemoveContactFromBlockListResult", id, r); });
        QObject::connect(a, &Api::callbackImportContactsFromAddressbookResult, &receiver,
                         [this](qlonglong s, Api::GetFromServerResult r, qlonglong i, qlonglong p, qlonglong e) {
                             line("callbackImportContactsFromAddressbookResult", s, r, i, p, e);
                         });
        QObject::connect(a, &Api::callbackGetContactListResult, &receiver,
                         [this](QList<ContactListRecord> c, Api::GetFromServerResult r) {
                             line("callbackGetContactListResult", c, r);
                         });
        QObject::connect(a, &Api::callbackGetContactVCardResult, &receiver,
                         [this](QByteArray h, Api::GetFromServerResult r, VCard v) {
                             line("callbackGetContactVCardResult", h, r, v);
                         });
        QObject::connect(a, &Api::callbackGetContactAvatarResult, &receiver,
                         [this](QByteArray h, Api::GetFromServerResult r, QByteArray v) {
                             line("callbackGetContactAvatarResult", h, r, v);
                         });
    }
};

} // namespace contacts_test
