#pragma once

#include "core/network/http/messageserviceclient.h"
#include "fake_errors_reports_api.h"
#include "serialization/smapi/smapi_client.h"
#include "test_message_service.h"

#include <QDebug>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace zorbel::test {

// The service without rules, files or events, and a fresh initialised client that reports to
// reports (to no one when null), connected to the endpoint unless it is empty; null when either
// fails. Test thread only.
inline std::unique_ptr<CoreApi::ApiV2::MessageServiceClient>
startPeerClient(TestMessageService &service, std::shared_ptr<FakeErrorsReportsApi> reports, const QString &endpoint)
{
    if (!service.reset())
        return nullptr;
    service.discardEvents();
    auto client = std::make_unique<CoreApi::ApiV2::MessageServiceClient>(nullptr, reports, QStringLiteral("client"));
    if (!client->initialize())
        return nullptr;
    if (!endpoint.isEmpty()) {
        client->setApiEndpointInfo(CoreApi::ApiEndpointInfo(endpoint));
        client->setSmapiAccessToken("peer-token");
    }
    return client;
}

// The upload reports made so far, each (errorText, senderHash, senderMessageId, recieverHash,
// gchatId); none without a reporter.
inline QList<QVariantList> uploadReports(const FakeErrorsReportsApi *reports)
{
    return reports ? reports->callsNamed(QStringLiteral("reportUploadError")) : QList<QVariantList>();
}

// Their texts, in order.
inline QStringList uploadReportTexts(const FakeErrorsReportsApi *reports)
{
    QStringList texts;
    for (const QVariantList &call : uploadReports(reports))
        texts.append(call.value(0).toString());
    return texts;
}

} // namespace zorbel::test

// The message-service client against the scriptable message service over TLS: one service for
// the class, a fresh client and reporter per test. Test classes call startService() in
// initTestCase, startClient() in init and stopClient() in cleanup. Test thread only.
class MessageServicePeerFixture : public QObject
{
protected:
    using Result = CoreApi::MessageServiceRequestResult;
    using Messages = QList<std::shared_ptr<CoreApi::GetMessagesResultData>>;
    using Listener = zorbel::test::TestMessageService::Listener;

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

    // A client with a spy on that result signal and a reporter (none without one); its endpoint
    // and token are set when ready (before that it knows no host).
    template<typename Signal> bool startClient(Signal resultSignal, bool ready = true, bool withReporter = true)
    {
        results_.reset();
        reports_ = withReporter ? std::make_shared<FakeErrorsReportsApi>() : nullptr;
        client_ = zorbel::test::startPeerClient(service_, reports_,
                                                ready ? QString::fromLatin1(service_.baseUrl()) : QString());
        if (!client_)
            return false;
        results_ = std::make_unique<QSignalSpy>(client_.get(), resultSignal);
        return true;
    }
    // The same, spying on the results of sent messages and posts.
    bool startClient(bool ready = true, bool withReporter = true)
    {
        return startClient(&CoreApi::ApiV2::MessageServiceClient::callbackSendMessageResult, ready, withReporter);
    }

    void stopClient()
    {
        results_.reset();
        if (client_)
            client_->deinitialize();
        client_.reset();
        reports_.reset();
    }

    // Points the client at that listener of the service.
    void connectClient(Listener listener)
    {
        client_->setApiEndpointInfo(CoreApi::ApiEndpointInfo(QString::fromLatin1(service_.baseUrl(listener))));
        client_->setSmapiAccessToken("peer-token");
    }

    // The client's typed transport, for emitting an answer the service cannot produce.
    Messenger::smapi::client::SMAPIClient *transport() const
    {
        return client_->findChild<Messenger::smapi::client::SMAPIClient *>();
    }

    QList<QVariantList> uploadReports() const { return zorbel::test::uploadReports(reports_.get()); }
    QStringList reportTexts() const { return zorbel::test::uploadReportTexts(reports_.get()); }

    // Every report goes out with empty hashes and zero ids: pages belong to no one message.
    bool reportsCarryNoMessage() const
    {
        for (const QVariantList &call : uploadReports()) {
            if (!call.at(1).toByteArray().isEmpty() || call.at(2).toULongLong() != 0
                || !call.at(3).toByteArray().isEmpty() || call.at(4).toLongLong() != 0)
                return false;
        }
        return true;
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

    // A rule of the service for every request whose path begins with the prefix.
    bool answerPrefix(const QString &prefix, QJsonObject rule)
    {
        rule.insert(QStringLiteral("prefix"), prefix);
        return service_.on(rule);
    }

    // An answer of the message service's own form for that path.
    bool answerWithRecord(const QString &path, const QString &type, const QJsonObject &fields, int delayMs = 0)
    {
        return service_.on({{QStringLiteral("path"), path},
                            {QStringLiteral("record"), zorbel::test::TestMessageService::record(type, fields)},
                            {QStringLiteral("delay_ms"), delayMs},
                            {QStringLiteral("times"), 1}});
    }
};
