/*
 * Has a peer client send a PDF, a noise image and a short tone to a signed-in core, then checks
 * the entries the repository builds from them. Three helpers write the media into a temporary
 * folder, and each returns an empty path on failure. The set-up signs both sides up, has the peer
 * add the user as a contact and opens the chat whose id every send uses. Message ids gathered by a
 * signal handler link the sent messages to their entries, so the order of the sends decides which
 * index belongs to which kind.
 */
#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "entries/voice_message_entry.h"
#include "media_clips.h"
#include "registered_core_repositories.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace message_repository_files_live_test {

using zorbel::test::op;

constexpr int kFilesLiveMs = 90000;
constexpr int kPdfSize = 10240;

// A missing key reads as 0, so an empty answer from a failed command gives 0 as well, and callers
// take a nonzero id or size as success.
qint64 numberOf(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1String(key)).toDouble());
}

// A one-page PDF padded with a comment to kPdfSize bytes.
QString writePdf(const QString &folder)
{
    QByteArray bytes("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                     "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                     "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>> endobj\n"
                     "trailer <</Root 1 0 R>>\n%");
    const QByteArray end("\n%%EOF\n");
    // The padding fills whatever the fixed parts leave: 205 bytes of body and 7 of ending need
    // 10028 of 'x', 10240 in all. The body has to end in an open '%' so that the padding stays a
    // PDF comment.
    bytes += QByteArray(kPdfSize - bytes.size() - end.size(), 'x') + end;
    const QString path = folder + "/report.pdf"_s;
    QFile file(path);
    // A short write counts as failure too. The file closes as the function returns, which flushes
    // its buffer before the caller uses the path.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == kPdfSize ? path : QString();
}

// A PNG of noise of about 2 MB: noise does not compress.
QString writePng(const QString &folder)
{
    // The fourth byte of a Format_RGB32 pixel carries no colour, so the noise that counts is 960 *
    // 720 * 3 = 2073600 bytes, just above the 2000000 the test asks of the PNG. A smaller picture
    // would fail that check.
    QImage image(960, 720, QImage::Format_RGB32);
    // The fixed seed gives the same pixels, and so a steady file size, on every run.
    QRandomGenerator noise(118);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // One 32-bit value per pixel, so width() values fill exactly one row.
        noise.fillRange(line, image.width());
    }
    const QString path = folder + "/photo.png"_s;
    return image.save(path, "PNG") ? path : QString();
}

// Two seconds of a tone in Ogg Opus.
QString writeOgg(const QString &folder)
{
    const QString path = folder + "/note.ogg"_s;
    const QString error = media_test::generate(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "1", "-ar", "48000", "-c:a", "libopus"}, path);
    if (!error.isEmpty())
        qWarning().noquote() << error;
    return error.isEmpty() ? path : QString();
}

} // namespace message_repository_files_live_test

using namespace message_repository_files_live_test;

// The message repository over the real core and the test service: alice's file, image and voice
// message reach the user as attachment, image and voice entries with their data, and follow the
// core's resize and content changes as the user's core downloads them.
class TstMessageRepositoryFilesLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        core_ = std::make_unique<SignedInCore>();
        QVERIFY2(core_->bringUp(), qPrintable(core_->failure()));
        alice_ = core_->signedUpClient("alicefiles"_s);
        QVERIFY2(alice_, qPrintable(core_->failure()));
        QVERIFY(!alice_->command(op("add_contact", {{"login"_s, core_->login()}})).isEmpty());
        aliceChat_ = alice_->openChat(core_->login());
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        QVERIFY(media_.isValid());
    }

    // Qt Test runs this even when initTestCase failed, so alice_ may still be null here. The
    // client came from core_ and goes before it.
    void cleanupTestCase()
    {
        if (alice_)
            alice_->quit();
        alice_.reset();
        core_.reset();
    }

    void aFileAnImageAndAVoiceMessage()
    {
        RegisteredCoreRepositories repositories(core_->api());
        MessageRepository &repository = repositories.messages();
        QList<qint64> added;
        QList<qint64> changed;
        // Declared after the lists, so it is destroyed before them and cuts the connections while
        // the lists the handlers write to still exist.
        QObject context;
        connect(&repository, &IMessageRepository::messageAdded, &context,
                [&added](qint64, qint64 messageId) { added.append(messageId); });
        connect(&repository, &IMessageRepository::messageChanged, &context,
                [&changed](qint64 messageId) { changed.append(messageId); });

        const QString pdf = writePdf(media_.path());
        const QString png = writePng(media_.path());
        const QString ogg = writeOgg(media_.path());
        QVERIFY(!pdf.isEmpty() && !png.isEmpty() && !ogg.isEmpty());
        QVERIFY(QFileInfo(png).size() > 2000000);
        const auto put = [this](const QString &from, const QString &path) {
            return numberOf(alice_->command(op("put_file", {{"path"_s, path}, {"from"_s, from}}), kFilesLiveMs),
                            "size");
        };
        QCOMPARE(put(pdf, "/outgoing/report.pdf"_s), qint64(kPdfSize));
        QVERIFY(put(ogg, "/voice/note.ogg"_s) > 0);

        // The three sends go one after another: file, image, voice. The checks below rely on it,
        // reading the ids as added.at(0), at(1) and at(2).
        const QJsonObject file = alice_->command(
            op("send_file", {{"chat"_s, double(aliceChat_)}, {"path"_s, "/outgoing/report.pdf"_s}}), kFilesLiveMs);
        QVERIFY2(numberOf(file, "message") != 0, qPrintable(alice_->errorText()));
        // The image is given by its local path, while the file and the voice message name paths
        // that put() filled earlier.
        const QJsonObject image = alice_->command(
            op("send_image", {{"chat"_s, double(aliceChat_)}, {"name"_s, "photo.png"_s}, {"from"_s, png}}),
            kFilesLiveMs);
        QVERIFY2(numberOf(image, "message") != 0, qPrintable(alice_->errorText()));
        const QJsonObject voice = alice_->command(
            op("send_voice", {{"chat"_s, double(aliceChat_)}, {"file"_s, "/voice/note.ogg"_s}}), kFilesLiveMs);
        QVERIFY2(numberOf(voice, "message") != 0, qPrintable(alice_->errorText()));
        QTRY_COMPARE_WITH_TIMEOUT(added.size(), 3, kFilesLiveMs);

        // The file: its name and size, loaded from what was gathered.
        const QSharedPointer<MessageEntry> fileEntry = repository.findMessage(added.at(0));
        auto *attachment = dynamic_cast<AttachmentMessageEntry *>(fileEntry.data());
        QVERIFY(attachment);
        QCOMPARE(attachment->type(), MessageEntry::Attachment);
        QVERIFY(attachment->isLoaded());
        QCOMPARE(attachment->getFileName(), "report.pdf"_s);
        QCOMPARE(attachment->getFileSize(), qint64(kPdfSize));

        // The image: the core's resizes and a thumbnail, loaded at once as well.
        const qint64 imageId = added.at(1);
        // The cache may take a new entry of the message at a change: each look goes through it.
        const auto picture = [&repository, imageId] {
            const QSharedPointer<MessageEntry> entry = repository.findMessage(imageId);
            return entry.dynamicCast<ImageMessageEntry>();
        };
        QVERIFY(picture());
        QVERIFY(picture()->isLoaded());
        const auto chats = core_->api()->createChatsManager();
        CoreApi::ImageMessageResizesResult coreResizes;
        // The lambda writes to a local by reference and the result is read on the next line, so
        // this has to be the synchronous call.
        postSyncCall(chats.get(), [&] { coreResizes = chats->getImageMessageResizes(imageId); });
        QCOMPARE(coreResizes.result, CoreApi::APIResult::Ok);
        QCOMPARE(picture()->resizes().size(), coreResizes.value.size());
        QCOMPARE(picture()->resizes().size(), image.value("resizes"_s).toArray().size());
        QCOMPARE(picture()->size(), QSize(coreResizes.value.last().width, coreResizes.value.last().height));
        QVERIFY(!picture()->thumbnailUrl().isEmpty());
        QCOMPARE(picture()->thumbnailUrl().path(), "/thumbnail"_s);

        // The voice message takes its second step at its first use, once.
        const qint64 voiceId = added.at(2);
        const auto recording = [&repository, voiceId] {
            const QSharedPointer<MessageEntry> entry = repository.findMessage(voiceId);
            return entry.dynamicCast<VoiceMessageEntry>();
        };
        QVERIFY(recording());
        QCOMPARE(recording()->state(), int(Loadable::NotLoaded));
        // Drops earlier signals, so the count below covers only the load that voiceUrl() starts.
        // Nothing before this point may ask for the URL, or the NotLoaded check above would fail.
        changed.clear();
        (void)recording()->voiceUrl();
        QCOMPARE(recording()->state(), int(Loadable::Loading));
        QTRY_VERIFY_WITH_TIMEOUT(recording()->isLoaded(), kFilesLiveMs);
        QCOMPARE(changed.count(voiceId), 1);

        // Downloads: the shown resize and the voice file arrive, and the entries follow.
        const qint8 last = qint8(coreResizes.value.size() - 1);
        // These calls are posted and may run later, so the lambdas capture by value, and their
        // copy of chats keeps the manager alive until then.
        postCall(chats.get(), [chats, imageId, last] { chats->startResizeDownloading(imageId, last); });
        postCall(chats.get(), [chats, voiceId] { chats->startContentDownloading(voiceId); });
        QTRY_VERIFY_WITH_TIMEOUT(!picture()->resizePartPath().isEmpty(), kFilesLiveMs);
        QCOMPARE(picture()->getState(), MessageEntry::ContentAvailable);
        // The image URL carries the local path as a query item, which must be fully decoded to
        // match the plain path. The voice URL below holds the file path as its own path.
        QCOMPARE(QUrlQuery(picture()->imageUrl()).queryItemValue("filePath"_s, QUrl::FullyDecoded),
                 picture()->resizePartPath());
        QTRY_COMPARE_WITH_TIMEOUT(recording()->getState(), MessageEntry::ContentAvailable, kFilesLiveMs);
        QVERIFY(!recording()->voiceUrl().isEmpty());
        QCOMPARE(recording()->voiceUrl().path(), recording()->getFilePath());
        QVERIFY(recording()->getFileSize() > 0);
    }

private:
    std::unique_ptr<SignedInCore> core_;
    std::unique_ptr<zorbel::test::E2eClient> alice_;
    // The chat's id as alice's client knows it, used only in her commands; 0 means that no chat
    // was opened.
    qint64 aliceChat_ = 0;
    // Holds the generated media and deletes the folder when the test object is destroyed.
    QTemporaryDir media_;
};

ZORBEL_TEST(TstMessageRepositoryFilesLive)
#include "tst_message_repository_files_live.moc"
