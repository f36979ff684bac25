#pragma once

#include "core/network/http/messageserviceclient.h"
#include "fake_errors_reports_api.h"
#include "test_message_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The message-service client against the scriptable message service over TLS, for the tests of
// posts and statistics events: one service for the class, a fresh client and reporter per test.
// Test classes call startService() in initTestCase, startClient() in init and stopClient() in
// cleanup. Test thread only.
class PostsPeerFixture : public QObject
{
protected:
    using Result = CoreApi::MessageServiceRequestResult;

    zorbel::test::TestMessageService service_;
    std::shared_ptr<FakeErrorsReportsApi> reports_;
    std::unique_ptr<CoreApi::ApiV2::MessageServiceClient> client_;
    std::unique_ptr<QSignalSpy> results_;

    bool startService()
    {
        if (service_.start())
            return true;
        qWarning("%s", qPrintable(service_.errorText()));
        return false;
    }

    // A client with the given reporter (none when null), its endpoint and token set when ready.
    bool startClient(bool ready = true, bool withReporter = true)
    {
        if (!service_.reset())
            return false;
        service_.discardEvents();
        reports_ = withReporter ? std::make_shared<FakeErrorsReportsApi>() : nullptr;
        client_ = std::make_unique<CoreApi::ApiV2::MessageServiceClient>(nullptr, reports_, QStringLiteral("client"));
        if (!client_->initialize())
            return false;
        results_ = std::make_unique<QSignalSpy>(client_.get(),
                                                &CoreApi::ApiV2::MessageServiceClient::callbackSendMessageResult);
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

    // The result signal at that index, as sent() writes it.
    QString resultAt(int index) const
    {
        const QList<QVariant> emission = results_->at(index);
        return resultText(emission.at(0).toLongLong(), emission.at(1).value<Result>(), emission.at(2).toLongLong(),
                          emission.at(3).toDateTime().isValid());
    }
    // A result for that sender message id without a creation time, the only kind posts give.
    static QString sent(qint64 senderMessageId, Result result, qint64 serverMessageId)
    {
        return resultText(senderMessageId, result, serverMessageId, false);
    }
    static QString resultText(qint64 senderMessageId, Result result, qint64 serverMessageId, bool dated)
    {
        QString text;
        QDebug(&text).nospace() << senderMessageId << ' ' << result << ' ' << serverMessageId
                                << (dated ? " dated" : " undated");
        return text;
    }

    // The next request of that path as the service read it: its record's values.
    QJsonObject takeRecord(const QString &path)
    {
        return service_.takeRequest(path).value(QStringLiteral("record")).toObject();
    }

    // The reports made so far, each (errorText, senderHash, senderMessageId, recieverHash, gchatId).
    QList<QVariantList> uploadReports() const
    {
        return reports_ ? reports_->callsNamed(QStringLiteral("reportUploadError")) : QList<QVariantList>();
    }

    // The client's children that are not its own transport and file-transfer objects: the
    // context objects of the handlers still waiting.
    QList<QObject *> waitingContexts() const
    {
        QList<QObject *> contexts;
        for (QObject *child : client_->children()) {
            if (QByteArray(child->metaObject()->className()) == "QObject")
                contexts.append(child);
        }
        return contexts;
    }
    int waitingHandlers() const { return waitingContexts().size(); }

    // An answer of the message service's own form for that path.
    bool answerWithRecord(const QString &path, const QString &type, const QJsonObject &fields, int delayMs = 0)
    {
        return service_.on({{QStringLiteral("path"), path},
                            {QStringLiteral("record"), zorbel::test::TestMessageService::record(type, fields)},
                            {QStringLiteral("delay_ms"), delayMs},
                            {QStringLiteral("times"), 1}});
    }
};
