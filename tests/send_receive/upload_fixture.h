#pragma once

// File uploads driven step by step on top of SendFixture: a file of the container asked to be
// sent, its receivers' certificates answered, the real encryptor's blocks, then the prepare
// answer, the transfer and its result as the test gives them.
//
//   UploadFixture f; QVERIFY(f.start());
//   QVERIFY(f.requestContainerFile(id, "/a.bin", bytes))   written, then asked to be sent
//   QVERIFY(f.startWithFile())           started, kFile of 5000 bytes asked for, its first
//                                        certificate request answered
//   QVERIFY(f.waitPrepare(n))            the n-th sendPrepareFileUploadData of the run was asked
//   f.answerPrepare(id, result)          with addresses (see addresses()) unless given others
//   QVERIFY(f.waitTransfer(n))           the n-th beginFileUpload
//   f.answerTransfer(id, result), f.progress(id, sent, total)
//   QVERIFY(f.uploadFile(id, n))         the n-th prepare and transfer, both answered with success
//   f.answerCertificatesIfAsked(asked, wentOn)
//                                        after a request: answers the certificate request it made
//                                        (the one after `asked`), unless it went on (`wentOn`)
//                                        with a key set it had
//   f.errors (spy of callbackErrorOccurred), f.errorCodes(), f.percents()

#include "send_fixture.h"

#include "core/network/http/message_service_types.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace upload_test {

using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;

// The sender message id of the file most tests send.
constexpr qint64 kFile = 40;

inline CoreApi::PrepareFileUploadData addresses(qint64 senderMessageId)
{
    CoreApi::PrepareFileUploadData data;
    const QByteArray id = QByteArray::number(senderMessageId);
    data.uploadUrl = "https://files.example/up/" + id;
    data.downloadUrl = "https://files.example/down/" + id;
    data.fileId = "file-" + id;
    data.httpHeaders = {{"x-upload", "1"}};
    return data;
}

const QString kCertificateRequest = QStringLiteral("sendGetEncryptionCertsV4");

// Spins the test thread's events until `done` holds; false on time-out.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

class UploadFixture : public send_test::SendFixture
{
public:
    UploadFixture()
        : errors(api.get(), &CoreApi::ApiV2::MessageSendReceiverApiInterface::callbackErrorOccurred)
        , progressSpy(api.get(), &CoreApi::ApiV2::MessageSendReceiverApiInterface::callbackUploaderProgressChanged)
        , completed(api.get(), &CoreApi::ApiV2::MessageSendReceiverApiInterface::callbackUploadingComplete)
    { }

    bool requestContainerFile(qint64 senderMessageId, const QString &path, const QByteArray &content)
    {
        if (!writeContainerFile(path, content))
            return false;
        requestFile(senderMessageId, path);
        return true;
    }

    bool startWithFile()
    {
        return start() && requestContainerFile(kFile, QStringLiteral("/a.bin"), QByteArray(5000, 'x'))
            && answerCertificateRequest(1);
    }

    bool waitPrepare(int count = 1) { return client->waitForCall(QStringLiteral("sendPrepareFileUploadData"), count); }
    bool waitTransfer(int count = 1) { return client->waitForCall(QStringLiteral("beginFileUpload"), count); }
    int prepareCount() const { return client->callCount(QStringLiteral("sendPrepareFileUploadData")); }
    int transferCount() const { return client->callCount(QStringLiteral("beginFileUpload")); }

    void answerPrepare(qint64 senderMessageId, CoreApi::MessageServiceRequestResult result)
    {
        answerPrepare(senderMessageId, result, addresses(senderMessageId));
    }
    void answerPrepare(qint64 senderMessageId, CoreApi::MessageServiceRequestResult result,
                       const CoreApi::PrepareFileUploadData &data)
    {
        emit client->callbackPrepareFileUploadDataResult(senderMessageId, result, data);
    }
    void answerTransfer(qint64 senderMessageId, CoreApi::MessageServiceRequestResult result)
    {
        emit client->callbackSendFileResult(senderMessageId, result);
    }
    void progress(qint64 senderMessageId, qint64 sent, qint64 total)
    {
        emit client->callbackUploadProgress(senderMessageId, sent, total);
    }

    // The count-th prepare and transfer of the run, each answered with success.
    bool uploadFile(qint64 senderMessageId, int count)
    {
        if (!waitPrepare(count))
            return false;
        answerPrepare(senderMessageId, CoreApi::MessageServiceRequestResult::Success);
        if (!waitTransfer(count))
            return false;
        answerTransfer(senderMessageId, CoreApi::MessageServiceRequestResult::Success);
        return true;
    }

    bool answerCertificatesIfAsked(int asked, const std::function<bool()> &wentOn)
    {
        const auto askedAgain = [this, asked] { return connection->callCount(kCertificateRequest) > asked; };
        if (!waitUntil([&] { return askedAgain() || wentOn(); }))
            return false;
        return !askedAgain() || answerCertificateRequest(asked + 1);
    }

    // The codes of callbackErrorOccurred, each checked to be of an upload of that id.
    QList<int> errorCodes(qint64 senderMessageId) const
    {
        QList<int> codes;
        for (const QList<QVariant> &signal : errors) {
            if (signal.at(0).value<CoreApi::ApiV2::MessageSendReceiverApiInterface::OperationType>()
                    == CoreApi::ApiV2::MessageSendReceiverApiInterface::OperationType::Upload
                && signal.at(1).toULongLong() == quint64(senderMessageId) && signal.at(3).toByteArray().isEmpty())
                codes.append(signal.at(2).value<CoreApi::ApiV2::MessageSendReceiverApiInterface::Result>());
            else
                codes.append(-1);
        }
        return codes;
    }

    QList<int> percents() const
    {
        QList<int> values;
        for (const QList<QVariant> &signal : progressSpy)
            values.append(signal.at(1).value<uchar>());
        return values;
    }

    QSignalSpy errors;
    QSignalSpy progressSpy;
    QSignalSpy completed;
};

} // namespace upload_test
