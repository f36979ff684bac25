#pragma once

#include "core/network/http/messageserviceclient.h"
#include "fake_errors_reports_api.h"
#include "serialization/smapi/smapi_client.h"
#include "test_message_service.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The message-service client against the scriptable message service over TLS, for the tests of
// message pages and service messages: one service for the class, a fresh client and reporter per
// test. Test classes call startService() in initTestCase, startClient() in init and stopClient()
// in cleanup. Test thread only.
class PagesPeerFixture : public QObject
{
protected:
    using Result = CoreApi::MessageServiceRequestResult;
    using Messages = QList<std::shared_ptr<CoreApi::GetMessagesResultData>>;

    zorbel::test::TestMessageService service_;
    std::shared_ptr<FakeErrorsReportsApi> reports_;
    std::unique_ptr<CoreApi::ApiV2::MessageServiceClient> client_;
    std::unique_ptr<QSignalSpy> results_; // the emissions of the result signal under test

    bool startService()
    {
        if (service_.start())
            return true;
        qWarning("%s", qPrintable(service_.errorText()));
        return false;
    }

    // A client whose endpoint and token are set when ready (before that it knows no host), and a
    // spy on its result signal.
    template<typename Signal> bool startClient(Signal resultSignal, bool ready = true)
    {
        if (!service_.reset())
            return false;
        service_.discardEvents();
        reports_ = std::make_shared<FakeErrorsReportsApi>();
        client_ = std::make_unique<CoreApi::ApiV2::MessageServiceClient>(nullptr, reports_, QStringLiteral("client"));
        if (!client_->initialize())
            return false;
        results_ = std::make_unique<QSignalSpy>(client_.get(), resultSignal);
        if (ready) {
            client_->setApiEndpointInfo(CoreApi::ApiEndpointInfo(QString::fromLatin1(service_.baseUrl())));
            client_->setSmapiAccessToken("peer-token");
        }
        return true;
    }

    void stopClient()
    {
        results_.reset();
        if (client_)
            client_->deinitialize();
        client_.reset();
        reports_.reset();
    }

    // The client's typed transport, for emitting an answer the service cannot produce.
    Messenger::smapi::client::SMAPIClient *transport() const
    {
        return client_->findChild<Messenger::smapi::client::SMAPIClient *>();
    }

    // The texts of the upload reports made so far.
    QStringList reportTexts() const
    {
        QStringList texts;
        for (const QVariantList &call : reports_->callsNamed(QStringLiteral("reportUploadError")))
            texts.append(call.at(0).toString());
        return texts;
    }

    // Every report goes out with empty hashes and zero ids: pages belong to no one message.
    bool reportsCarryNoMessage() const
    {
        for (const QVariantList &call : reports_->callsNamed(QStringLiteral("reportUploadError"))) {
            if (!call.at(1).toByteArray().isEmpty() || call.at(2).toULongLong() != 0
                || !call.at(3).toByteArray().isEmpty() || call.at(4).toLongLong() != 0)
                return false;
        }
        return true;
    }

    // A rule of the service for every request whose path begins with the prefix.
    bool answerPrefix(const QString &prefix, QJsonObject rule)
    {
        rule.insert(QStringLiteral("prefix"), prefix);
        return service_.on(rule);
    }
};
