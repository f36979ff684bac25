#pragma once

// The world of one sign-in or renewal task: the fake connection (initialized, on its own thread),
// a real account storage in a fresh container, and a test CA that answers the task's signing
// requests as the server does.

#include "../storages/container_database_fixture.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/async_utils.h"
#include "fake_frontend_connection.h"
#include "sign_in_test_ca.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class SignInTaskFixture
{
public:
    SignInTaskFixture()
        : fake(std::make_shared<FakeFrontendConnection>())
        , settings(std::make_shared<LocalSettingsStorage>(nullptr, container.database()))
        , storage(std::make_shared<LocalAccountStorage>(nullptr, container.database(), settings))
    {
        // The core brings the account storage up before the settings storage.
        ready_ = fake->setInitialized(true) && storage->initialize() && settings->initialize();
    }

    bool isReady() const { return ready_; }

    // The requests the task has posted so far, once all of them have reached the fake.
    QStringList postedCalls() const
    {
        postSyncCall(fake.get(), [] {});
        return fake->callNames();
    }

    QVariantList lastCall(const QString &name) const
    {
        postSyncCall(fake.get(), [] {});
        return fake->lastCall(name);
    }

    quint64 lastOpaque(const QString &name) const { return lastCall(name).value(0).value<quint64>(); }

    // The CertReq answer to the last request, or to the one with this opaque.
    void answerCertReq(quint64 result, quint64 reqId, quint64 opaque = 0)
    {
        emit fake->callbackCertReq(opaque ? opaque : lastOpaque(QStringLiteral("sendCertReq")), result, reqId);
    }

    // Certificates of the test CA for the two requests of the last CertReq.
    CertMakeResultParams issueForLastRequests(const QDateTime &notAfter) const
    {
        const QVariantList request = lastCall(QStringLiteral("sendCertReq"));
        CertMakeResultParams params;
        params.loginCertificates << ca.issue(request.value(1).toByteArray(), notAfter);
        params.encryptionCertificates << ca.issue(request.value(2).toByteArray(), notAfter);
        return params;
    }

    void answerCertMake(quint64 result, const CertMakeResultParams &params, quint64 opaque = 0)
    {
        emit fake->callbackCertMakeResult(opaque ? opaque : lastOpaque(QStringLiteral("sendCertMake")), result, params);
    }

    QList<KeyPair> storedLoginPairs() const { return storage->loadAccount().loginKeyPairs; }

    // What `openssl <arguments>` prints for this PEM text, given as the file in.pem; empty when it
    // fails.
    static QByteArray openssl(const QByteArray &pem, const QStringList &arguments)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("in.pem")));
        if (!file.open(QIODevice::WriteOnly) || file.write(pem) != pem.size())
            return {};
        file.close();
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        return process.readAllStandardOutput();
    }

    // In the order they are made.
    ContainerDatabaseFixture container;
    std::shared_ptr<FakeFrontendConnection> fake;
    std::shared_ptr<LocalSettingsStorage> settings;
    std::shared_ptr<LocalAccountStorage> storage;
    zorbel::test::SignInTestCa ca;

private:
    bool ready_ = false;
};
