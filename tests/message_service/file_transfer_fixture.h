#pragma once

// The test message service with its file host (tests/peer/msgfiles.py), and a message-service
// client connected to it, for the tests of file uploads, downloads and encrypted headers.
//
//   FileTransferFixture fixture;              // initTestCase: QVERIFY(fixture.start());
//   fixture.reset();                          // init: a fresh client, no rules, no files
//   fixture.fileHost("files", {{"listener", "https"}});
//   fixture.client->downloadFile(...);  fixture.fileUrl("https", "f1")

#include "core/utils/config/config.h"
#include "message_service_peer_fixture.h"

#include <QHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QString>
#include <QVariantList>

#include <memory>

class FileTransferFixture
{
public:
    // Test thread only; the client lives there too (no thread of its own).
    zorbel::test::TestMessageService service;
    std::shared_ptr<FakeErrorsReportsApi> reports;
    std::unique_ptr<CoreApi::ApiV2::MessageServiceClient> client;
    QHash<QString, quint16> ports; // of the file host's listeners: http, https, foreign, refused

    // Starts the service; the file host's HTTPS listener is trusted the way a foreign host is,
    // through the system configuration, never by turning verification off.
    bool start()
    {
        if (!service.start())
            return false;
        const QList<QSslCertificate> roots = QSslCertificate::fromData(service.rootCertificatePem(), QSsl::Pem);
        if (roots.isEmpty())
            return false;
        Config::setRootSslCertificates(roots);
        const QJsonObject host = fileHost(QStringLiteral("file_host")).value(QStringLiteral("ports")).toObject();
        for (auto it = host.begin(); it != host.end(); ++it)
            ports.insert(it.key(), quint16(it.value().toInt()));
        return ports.size() == 4;
    }

    // A fresh client connected to the service (not connected: the endpoint never applied).
    bool reset(bool connected = true,
               zorbel::test::TestMessageService::Listener listener = zorbel::test::TestMessageService::Listener::Test)
    {
        return resetTo(connected ? QString::fromLatin1(service.baseUrl(listener)) : QString());
    }

    // A fresh client connected to that endpoint (empty: none), the service without rules or files.
    bool resetTo(const QString &endpoint)
    {
        finish();
        reports = std::make_shared<FakeErrorsReportsApi>();
        client = zorbel::test::startPeerClient(service, reports, endpoint);
        return client != nullptr;
    }

    void finish()
    {
        if (client)
            client->deinitialize();
        client.reset();
    }

    // One command of the file host (see msgfiles.py) -> its answer, empty when refused.
    QJsonObject fileHost(const QString &op, QJsonObject arguments = {})
    {
        arguments.insert(QStringLiteral("op"), op);
        return service.command(arguments);
    }

    QString fileUrl(const QString &listener, const QString &file) const
    {
        const QString scheme = listener == QLatin1String("http") || listener == QLatin1String("refused")
            ? QStringLiteral("http")
            : QStringLiteral("https");
        return QStringLiteral("%1://127.0.0.1:%2/files/%3").arg(scheme).arg(ports.value(listener)).arg(file);
    }

    // The bytes the file host keeps under that id; null when it keeps none.
    QByteArray storedFile(const QString &file)
    {
        const QJsonValue entry
            = fileHost(QStringLiteral("file_host")).value(QStringLiteral("files")).toObject().value(file);
        return entry.isObject()
            ? zorbel::test::TestMessageService::bytes(entry.toObject().value(QStringLiteral("data")))
            : QByteArray();
    }

    bool isStored(const QString &file)
    {
        return fileHost(QStringLiteral("file_host")).value(QStringLiteral("files")).toObject().value(file).isObject();
    }

    static QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }

    // The texts of the client's failure reports, in order.
    QStringList reportTexts() const { return zorbel::test::uploadReportTexts(reports.get()); }
};
