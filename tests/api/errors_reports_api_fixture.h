#pragma once

// The error reports between a fake connection (on its own thread) and a real cached-request table,
// both the API and the table on the test's thread as in the core, where they share one thread.
//
//   ErrorsReportsFixture f;          container, table, fake and API, all initialized.
//   f.allow({{key, value}, ...})     the fake emits client settings with those entries.
//   f.goOnline() / f.goOffline()     the fake reports ConnectionOnline / ConnectionDisconnected.
//   f.sends()                        every sendMessagingErrorInfo the fake has run so far, once the
//                                    API's posts have landed: (opaque, record) pairs.
//   f.rows()                         the stored report rows, oldest first.
//   f.restart()                      a new API on the same table, as after a restart.

#include "../storages/container_database_fixture.h"
#include "core/api/errorsreportsapi/errors_reports_api.h"
#include "core/storages/local_cached_requests_storage.h"
#include "core/utils/async_utils.h"
#include "fake_frontend_connection.h"

#include <QMap>
#include <QPair>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace errors_reports_test {

using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;
constexpr Tag kReportTag = LocalCachedRequestsStorageInterface::MessagingErrorReport;

inline ErrorsReportsApiInterface::UserInfo someUser()
{
    ErrorsReportsApiInterface::UserInfo info;
    info.login = QStringLiteral("alice@example.org");
    info.devId = 0x1234567890;
    info.devName = QStringLiteral("Alice's desk");
    info.platform = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    info.architecture = QStringLiteral("x86_64");
    return info;
}

// The record with the identity the API adds on the way out.
inline MessagingErrorInfo withIdentity(MessagingErrorInfo record, const ErrorsReportsApiInterface::UserInfo &info)
{
    record.login = info.login;
    record.devId = info.devId;
    record.devName = info.devName;
    record.platform = info.platform;
    record.architecture = info.architecture;
    return record;
}

inline QByteArray rowPayload(const MessagingErrorInfo &record)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(16);
    stream << record;
    return payload;
}

inline MessagingErrorInfo fromRow(const QByteArray &payload)
{
    MessagingErrorInfo record;
    QDataStream stream(payload);
    stream.setVersion(16);
    stream >> record;
    return record;
}

class ErrorsReportsFixture
{
public:
    ErrorsReportsFixture() : connection(std::make_shared<FakeFrontendConnection>())
    {
        connection->setInitialized(true);
        storage = std::make_shared<LocalCachedRequestsStorage>(nullptr, database.database());
        if (!storage->initialize())
            qWarning() << "the cached-request table did not come up";
        open();
    }

    ~ErrorsReportsFixture() { api->deinitialize(); }

    void restart()
    {
        api->deinitialize();
        open();
    }

    void allow(const QMap<QString, QString> &settings)
    {
        emit connection->callbackClientSettingsResult(settings, 0, 1, true);
    }
    void allowReports() { allow({{QStringLiteral("isErrorReportsAllowed"), QStringLiteral("true")}}); }
    void goOnline() { connection->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true); }
    void goOffline() { connection->setConnectionState(FrontendConnectionInterface::ConnectionDisconnected, true); }

    QList<QPair<quint64, MessagingErrorInfo>> sends()
    {
        // Posts to one target run in order: once this one has run, every earlier send has.
        postSyncCall(connection.get(), [] {});
        QList<QPair<quint64, MessagingErrorInfo>> result;
        for (const QVariantList &call : connection->callsNamed(QStringLiteral("sendMessagingErrorInfo")))
            result.append({call.at(0).value<quint64>(), call.at(1).value<MessagingErrorInfo>()});
        return result;
    }

    QList<CachedRequest> rows() { return storage->getRequestsByTag(kReportTag); }

    void answer(quint64 opaque, quint64 result)
    {
        emit connection->callbackSendMessagingErrorInfoResult(opaque, result);
    }

    ContainerDatabaseFixture database;
    std::shared_ptr<FakeFrontendConnection> connection;
    std::shared_ptr<LocalCachedRequestsStorage> storage;
    std::shared_ptr<ErrorsReportsApi> api;
    std::unique_ptr<QSignalSpy> allowedSpy;
    std::unique_ptr<QSignalSpy> sentSpy;

private:
    void open()
    {
        api = std::make_shared<ErrorsReportsApi>(nullptr, connection, storage);
        allowedSpy = std::make_unique<QSignalSpy>(api.get(), &ErrorsReportsApiInterface::callbackErrorsReportsAllowed);
        sentSpy = std::make_unique<QSignalSpy>(api.get(), &ErrorsReportsApiInterface::callbackErrorReportSended);
        if (!api->initialize())
            qWarning() << "the error reports did not come up";
    }
};

} // namespace errors_reports_test
