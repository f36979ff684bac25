/*
 * Puts one signed-in account, held in-process, and a second client, alice, at the two ends of a
 * chat and passes attachments between them. The setup builds the services, introduces the two
 * sides and records ids that the tests then share. Most requests to the services are answered
 * later by a signal or a state change, so a spy is created before the request and the test then
 * waits for it. The same chat and message have an id on each side: the services take the core's
 * ids, alice's commands take hers.
 */
#include "entries/attachment_message_entry.h"
#include "links/app_link_service.h"
#include "registered_core_repositories.h"
#include "repositories/file_repository.h"
#include "scoped_client_root.h"
#include "services/chat_service.h"
#include "services/container_file_service.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/utils/async_utils.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace attachments_signed_in_test {

using zorbel::test::op;

// An upper bound of two minutes for one wait. The waits end as soon as their condition holds, so
// only a failing run spends all of it.
constexpr int kLiveMs = 120000;
// 20,971,520 bytes. The product is computed as int before it is widened, which is enough for this
// size but not for 2 GB.
constexpr qint64 kTwentyMegabytes = 20 * 1024 * 1024;

qint64 numberIn(const QJsonObject &object, const char *key)
{
    // JSON numbers are doubles, exact for whole numbers up to 2^53. A missing key gives 0, which
    // the callers take as failure.
    return qint64(object.value(QLatin1String(key)).toDouble());
}

// A PNG of noise of about 2 MB: noise does not compress.
QString writeNoisePng(const QString &folder)
{
    // 960 x 720 pixels with three colour bytes each make 2,073,600 bytes, just above the 2,000,000
    // the picture test demands; a smaller image could fall below it.
    QImage image(960, 720, QImage::Format_RGB32);
    // The fixed seed gives the same pixels, and so the same file, in each run.
    QRandomGenerator noise(119);
    for (int y = 0; y < image.height(); ++y)
        noise.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.width());
    const QString path = folder + "/photo.png"_s;
    // A failed save gives an empty path, which the caller notices because the size of a file with
    // no name is 0.
    return image.save(path, "PNG") ? path : QString();
}

QString writeSmallPdf(const QString &folder)
{
    const QByteArray bytes("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                           "2 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n"
                           "trailer <</Root 1 0 R>>\n%%EOF\n");
    const QString path = folder + "/answer.pdf"_s;
    QFile file(path);
    // A short write counts as failure too. The file is flushed and closed when it goes out of
    // scope, before the caller uses the path.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

} // namespace attachments_signed_in_test

using namespace attachments_signed_in_test;

// Attachments over the real core and the test service, through the container-file service and
// the chat service as the application wires them: a picture and a PDF go from disk into the
// container and out to alice, the PDF as a reply; alice's 20 MB file comes in with a download
// that is stopped and started again, and its export moves the entry through exporting.
class TstAttachmentsSignedIn : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests. If a check fails here the tests are skipped but the
    // cleanup still runs, so the cleanup has to cope with members that were never made.
    void initTestCase()
    {
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
        alice_ = core_->signedUpClient("aliceattach"_s);
        QVERIFY2(alice_, qPrintable(core_->failure()));
        QVERIFY(!alice_->command(op("add_contact", {{"login"_s, core_->login()}})).isEmpty());
        aliceChat_ = alice_->openChat(core_->login());
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        QVERIFY(folder_.isValid());

        repositories_ = std::make_unique<RegisteredCoreRepositories>(core_->api());
        fileRepository_ = new FileRepository(core_->api());
        Registry::registerObject<IFileRepository>(fileRepository_);
        const auto api = core_->api();
        // The services get functions that make a manager, not a manager itself, so one is created
        // only when a service asks for it.
        files_ = std::make_unique<ContainerFileService>([api] { return api->createFilesManager(); }, &links_);
        files_->setChatsSource([api] { return api->createChatsManager(); });
        chat_ = std::make_unique<ChatService>([api] { return api->createChatsManager(); });
        // The function reads the member at the time of the call, so it follows the pointer and
        // gives null once the service is reset.
        chat_->setContainerFilesSource([this] { return files_.get(); });
        root_ = std::make_unique<ScopedClientRoot>(
            ClientRoot::Sources {[this] { return chat_.get(); }, {}, {}, [this] { return files_.get(); }});
        // The services start only after their sources and the client root are in place, so they
        // can reach each other from the start.
        files_->start();
        chat_->start();

        // The account learns of the chat with alice's first text.
        QSignalSpy added(&repositories_->messages(), &IMessageRepository::messageAdded);
        // The spy above is already listening, so the message is not missed if it arrives while
        // this command is still running.
        const QJsonObject question
            = alice_->command(op("send", {{"chat"_s, double(aliceChat_)}, {"text"_s, "which one?"_s}}), kLiveMs);
        aliceQuestion_ = numberIn(question, "message");
        QVERIFY2(aliceQuestion_ != 0, qPrintable(alice_->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), kLiveMs);
        // The signal carries the chat first and the message second, both as the core numbers them.
        coreChat_ = added.first().at(0).toLongLong();
        coreQuestion_ = added.first().at(1).toLongLong();
        QVERIFY(coreChat_ != 0 && coreQuestion_ != 0);
    }

    void cleanupTestCase()
    {
        // The order matters: the file service stops first, then the root goes before the two
        // services its sources hand out. The repositories follow, and the core goes last because
        // the others were built on its API.
        if (files_)
            files_->stop();
        root_.reset();
        chat_.reset();
        files_.reset();
        // The pointer doubles as a sign that the registration took place; a setup that failed
        // earlier leaves it null.
        if (fileRepository_ != nullptr)
            Registry::unregisterObject<IFileRepository>();
        repositories_.reset();
        if (alice_)
            alice_->quit();
        alice_.reset();
        core_.reset();
    }

    // A 2 MB PNG goes into the chat's directory as the copies the core plans and reaches alice as
    // an image with those copies, named after their format.
    void pictureImportedAsImageAndSent()
    {
        const QString png = writeNoisePng(folder_.path());
        QVERIFY(QFileInfo(png).size() > 2000000);
        QSignalSpy finished(files_.get(), &IContainerFileService::importFinished);
        QSignalSpy errors(files_.get(), &IContainerFileService::importError);
        const qint64 id = files_->requestImportFile({QByteArray(), QString(), png}, {coreChat_, QString()},
                                                    core_->selfContactId(), true);
        QVERIFY(id != 0);
        // Waiting for either signal lets a failed import end the wait at once instead of running
        // into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !errors.isEmpty(), kLiveMs);
        QVERIFY(errors.isEmpty());
        QCOMPARE(finished.first().at(0).toLongLong(), id);
        const QString key = finished.first().at(1).toString();
        // The core plans JPEG copies of a picture without transparency: it goes as a ".jpg".
        QCOMPARE(key, "photo.jpg"_s);
        // The descriptor is copied now because sending removes it from the repository, and the
        // sizes are still needed to compare with what alice receives.
        const ImageDescriptor descriptor = fileRepository_->getImageDescriptor(key);
        QVERIFY(!descriptor.resizes.isEmpty());
        // Every copy is in the container, whole, before the image is sent.
        const auto filesArea = core_->api()->createFilesManager();
        for (const CoreApi::ResizeInfoForSend &resize : descriptor.resizes) {
            CoreApi::FileInt64Result size;
            // The lambda fills a local variable by reference and the next line reads it, so the
            // call has to finish before it returns.
            postSyncCall(filesArea.get(), [&] { size = filesArea->getFileSize(resize.path); });
            QVERIFY2(size.result == CoreApi::FileSuccess && size.value > 0, qPrintable(resize.path));
        }

        chat_->requestSendChatMessageWithImage(coreChat_, key, QString(), 0);
        // There is no wait before this check: the descriptor is already gone when the send request
        // returns.
        QVERIFY(fileRepository_->getImageDescriptor(key).fileName.isEmpty());
        const QJsonObject received = alice_->takeMessage(true, kLiveMs, aliceChat_);
        QVERIFY2(!received.isEmpty(), qPrintable(alice_->errorText()));
        const QJsonObject described
            = alice_->command(op("describe", {{"message"_s, received.value("id"_s).toDouble()}}), kLiveMs);
        const QJsonArray resizes = described.value("resizes"_s).toArray();
        // Equal counts come first, as they keep the indexes in the loop below within both lists.
        // The copies are then compared by position, so their order has to match too.
        QCOMPARE(resizes.size(), descriptor.resizes.size());
        for (int i = 0; i < resizes.size(); ++i) {
            QCOMPARE(resizes.at(i).toObject().value("width"_s).toInt(), descriptor.resizes.at(i).width);
            QCOMPARE(resizes.at(i).toObject().value("height"_s).toInt(), descriptor.resizes.at(i).height);
        }
    }

    // A PDF imported into the chat goes back as a reply to alice's question.
    void pdfImportedAndSentAsReply()
    {
        const QString pdf = writeSmallPdf(folder_.path());
        QVERIFY(!pdf.isEmpty());
        QSignalSpy finished(files_.get(), &IContainerFileService::importFinished);
        const qint64 id = files_->requestImportFile({QByteArray(), QString(), pdf}, {coreChat_, QString()},
                                                    core_->selfContactId(), false);
        // Only success is awaited here, so a failed import shows up as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kLiveMs);
        QCOMPARE(finished.first().at(0).toLongLong(), id);
        const QString path = finished.first().at(1).toString();
        // Unlike the picture's key, a bare name, this is a full container path: chat 3 would give
        // "/.chats/3/answer.pdf".
        QCOMPARE(path, "/.chats/%1/answer.pdf"_s.arg(coreChat_));

        chat_->requestSendChatMessageWithFile(coreChat_, path, QString(), coreQuestion_);
        const QJsonObject received = alice_->takeMessage(true, kLiveMs, aliceChat_);
        QVERIFY2(!received.isEmpty(), qPrintable(alice_->errorText()));
        // The reply was sent with the core's id of the question and has to reach alice as her own
        // id of the same message.
        QCOMPARE(numberIn(received, "reply"), aliceQuestion_);
        const QJsonObject described
            = alice_->command(op("describe", {{"message"_s, received.value("id"_s).toDouble()}}), kLiveMs);
        QVERIFY2(described.value("file"_s).toString().endsWith("answer.pdf"_s),
                 qPrintable(described.value("file"_s).toString()));
    }

    // Alice's 20 MB file downloads, stops when told and starts again; its export then moves the
    // entry through exporting back to available.
    void twentyMegabytesDownloadedStoppedRestartedAndExported()
    {
        MessageRepository &messages = repositories_->messages();
        QSignalSpy added(&messages, &IMessageRepository::messageAdded);
        QVERIFY(numberIn(alice_->command(
                             op("put_file",
                                {{"path"_s, "/out/big.bin"_s}, {"size"_s, double(kTwentyMegabytes)}, {"seed"_s, 119}}),
                             kLiveMs),
                         "size")
                == kTwentyMegabytes);
        const QJsonObject sent
            = alice_->command(op("send_file", {{"chat"_s, double(aliceChat_)}, {"path"_s, "/out/big.bin"_s}}), kLiveMs);
        QVERIFY2(numberIn(sent, "message") != 0, qPrintable(alice_->errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), kLiveMs);
        const qint64 messageId = added.last().at(1).toLongLong();
        // The entry is looked up anew on each call, so the checks see what the repository holds at
        // that moment. The cast gives null for a missing message or another kind of entry, hence
        // the check before its first use.
        const auto entry
            = [&messages, messageId] { return messages.findMessage(messageId).dynamicCast<AttachmentMessageEntry>(); };
        QVERIFY(entry());
        QTRY_COMPARE_WITH_TIMEOUT(entry()->getState(), MessageEntry::ContentAvailableForDownload, kLiveMs);

        // The file host answers slowly, so that the download is still going when it is stopped.
        QVERIFY(!core_->service()
                     .command(op("file_rule",
                                 {{"method"_s, "GET"_s},
                                  {"times"_s, 1000},
                                  {"chunks"_s, 40},
                                  {"service"_s, "messages"_s},
                                  {"gap_ms"_s, 100}}))
                     .isEmpty());
        chat_->requestStartContentDownloading(messageId, -1);
        // The stop is sent only once the download is seen running; otherwise it could come before
        // there was anything to stop.
        QTRY_COMPARE_WITH_TIMEOUT(entry()->getState(), MessageEntry::ContentDownloading, kLiveMs);
        chat_->requestStopContentDownloading(messageId);
        QTRY_COMPARE_WITH_TIMEOUT(entry()->getState(), MessageEntry::ContentAvailableForDownload, kLiveMs);
        // The slow answers are switched off before the restart, so that the whole file can arrive
        // within the time limit.
        QVERIFY(!core_->service().command(op("file_rules_off", {{"service"_s, "messages"_s}})).isEmpty());
        chat_->requestStartContentDownloading(messageId, -1);
        QTRY_COMPARE_WITH_TIMEOUT(entry()->getState(), MessageEntry::ContentAvailable, kLiveMs);
        QCOMPARE(entry()->getFileSize(), kTwentyMegabytes);

        // The list is declared before the context object, so the context is destroyed first and
        // ends the connection while the list still exists.
        QList<int> states;
        QObject context;
        // Exporting is a passing state that polling could miss, so each change is recorded as it
        // is signalled, from before the export is requested.
        connect(&messages, &IMessageRepository::messageChanged, &context, [&](qint64 changed) {
            if (changed == messageId)
                states.append(int(entry()->getState()));
        });
        QSignalSpy exported(files_.get(), &IContainerFileService::exportFinished);
        files_->requestExportFileFromContainer(messageId, coreChat_, entry()->getFilePath(), folder_.path(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!exported.isEmpty(), kLiveMs);
        QCOMPARE(QFileInfo(exported.first().at(2).toString()).size(), kTwentyMegabytes);
        QVERIFY(states.contains(int(MessageEntry::ContentExporting)));
        // The check above has shown that the list is not empty, which reading its last element
        // requires.
        QCOMPARE(states.last(), int(MessageEntry::ContentAvailable));
        QCOMPARE(entry()->getState(), MessageEntry::ContentAvailable);
    }

private:
    std::unique_ptr<SignedInCore> core_;
    std::unique_ptr<zorbel::test::E2eClient> alice_;
    std::unique_ptr<RegisteredCoreRepositories> repositories_;
    FileRepository *fileRepository_ = nullptr;
    // The file service is given the address of this object. Being declared earlier, it is
    // destroyed later.
    AppLinkService links_;
    std::unique_ptr<ContainerFileService> files_;
    std::unique_ptr<ChatService> chat_;
    std::unique_ptr<ScopedClientRoot> root_;
    // Holds the files to import and the exported copy; the directory is removed with the test
    // object.
    QTemporaryDir folder_;
    qint64 aliceChat_ = 0;
    qint64 coreChat_ = 0;
    qint64 aliceQuestion_ = 0;
    qint64 coreQuestion_ = 0;
};

ZORBEL_TEST(TstAttachmentsSignedIn)
#include "tst_attachments_signed_in.moc"
