/*
 * Checks how an inline message body and a link preview are laid out in a byte stream, both against
 * recorded bytes and by writing and reading back. The write side fills a PendingUpload and passes
 * it to writeInlineMessage; the read side goes through readBody, which streams bytes into a
 * DownloadedMessage and reports the stream's status, by which damage is told. One recorded text
 * body serves the write, read and damage tests, so a change of layout shows in all of them. The
 * last test uses no stream: it builds a DownloadedMessage from download attributes and a queue
 * item.
 */
#include "message_records_fixture.h"
#include "test_registry.h"

#include <QtTest>

using namespace CoreApi::ApiV2;
using CoreApi::MessagePreviewInfo;
using namespace messagerecordsfixture;

namespace {

// A failed read still returns a message, so a caller testing damage passes status and checks it.
// Without status, a failure shows only as fields that differ from the expected ones.
DownloadedMessage readBody(const QByteArray &body, QDataStream::Status *status = nullptr)
{
    QDataStream stream(body);
    // The version is pinned because a QDataStream otherwise takes the default of the Qt in use,
    // and recorded bytes must read the same whichever that is.
    stream.setVersion(16);
    DownloadedMessage message;
    stream >> message;
    if (status)
        *status = stream.status();
    return message;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, but each one builds its own data
// and none relies on an earlier one.
class TstMessageRecordBodies : public QObject
{
    Q_OBJECT

private slots:
    void singleChatTextIsWrittenInline()
    {
        PendingUpload upload;
        upload.attributes.mimeType = "com.zorbel.textmessage";
        upload.attributes.content = "hi there";
        upload.attributes.senderMessageId = 987654321012;
        // Never written: the receiver learns them otherwise, or they are the sender's own.
        upload.attributes.senderDisplayName = "Ann";
        upload.attributes.receivers = {"listed"};
        upload.attributes.localChatId = 42;
        upload.attributes.previewUrl = "https://example.org/a";
        upload.attributes.editMessageId = 7;
        upload.destination.senderHash = "me-hash";
        // This list, not attributes.receivers, goes into the body: reading the same recorded bytes
        // in the next test gives "peer-hash" and no "listed".
        upload.destination.receivers = {"peer-hash"};
        QCOMPARE(writeInlineMessage(upload), fixture("inline_text_single_chat.bin"));
    }

    void singleChatTextIsReadInline()
    {
        QDataStream::Status status;
        const DownloadedMessage message = readBody(fixture("inline_text_single_chat.bin"), &status);
        QCOMPARE(status, QDataStream::Ok);
        QCOMPARE(message.mimeType, QByteArray("com.zorbel.textmessage"));
        QCOMPARE(message.senderHash, QByteArray("me-hash"));
        QCOMPARE(message.content, QByteArray("hi there"));
        QCOMPARE(message.receivers, QByteArrayList {"peer-hash"});
        // The single receiver list of the body fills both receiver fields, and likewise the one
        // sender message id fills senderMessageId and metaSenderMessageId.
        QCOMPARE(message.receiversCopy, QByteArrayList {"peer-hash"});
        QCOMPARE(message.senderMessageId, qint64(987654321012));
        QCOMPARE(message.metaSenderMessageId, qint64(987654321012));
        QVERIFY(message.fileName.isEmpty() && message.thumbnail.isEmpty() && message.previewId.isEmpty());
        // A single chat's body names no chat, so this stays zero even though the upload had
        // localChatId 42.
        QCOMPARE(message.chatId, qint64(0));
        QCOMPARE(message.nonSecret, false);
        QCOMPARE(message.complete, false);
    }

    // The flag is its own value: nothing follows it in the body, and the stream must still end up
    // good. Fields whose bits are clear keep their defaults, which is zero for the sender's id but
    // -1 for serverMessageIdOnServer.
    void nonSecretBitAloneGivesAnEmptyMessage()
    {
        QDataStream::Status status;
        const DownloadedMessage message = readBody(fixture("inline_non_secret_only.bin"), &status);
        QCOMPARE(status, QDataStream::Ok);
        QCOMPARE(message.nonSecret, true);
        QVERIFY(message.mimeType.isEmpty() && message.content.isEmpty() && message.senderHash.isEmpty());
        QVERIFY(message.receivers.isEmpty() && message.receiversCopy.isEmpty());
        QCOMPARE(message.senderMessageId, qint64(0));
        QCOMPARE(message.serverMessageIdOnServer, qint64(-1));
    }

    void everyBitIsReadInItsPlace()
    {
        // Bits 14 and 15 carry nothing and are ignored.
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        // qint16(-1) sets all sixteen bits, so the values have to follow in exactly the order the
        // reader takes them. Neighbours of one type differ, such as the ids 11 and 12, so that a
        // swapped pair fails a comparison. No value is streamed for nonSecret.
        out << qint16(-1) << QByteArray("f.txt") << QByteArray("text/plain") << QByteArray("snd") << QByteArray("th")
            << QByteArray("body") << quint32(2) << QByteArray("r1") << QByteArray("r2") << qint64(0x40) << qint64(-8)
            << qint64(11) << qint64(12) << QByteArray("extra") << QByteArray("pid") << QByteArray("pdata")
            << qint64(13);

        QDataStream::Status status;
        const DownloadedMessage m = readBody(body, &status);
        QCOMPARE(status, QDataStream::Ok);
        QCOMPARE(m.fileName, QByteArray("f.txt"));
        QCOMPARE(m.mimeType, QByteArray("text/plain"));
        QCOMPARE(m.senderHash, QByteArray("snd"));
        QCOMPARE(m.thumbnail, QByteArray("th"));
        QCOMPARE(m.content, QByteArray("body"));
        QCOMPARE(m.receivers, (QByteArrayList {"r1", "r2"}));
        QCOMPARE(m.receiversCopy, m.receivers);
        QCOMPARE(m.messageAttributes, qint64(0x40));
        QCOMPARE(m.chatId, qint64(-8));
        // The -8 stands once in the body and is copied to both chat ids.
        QCOMPARE(m.metaChatId, qint64(-8));
        QCOMPARE(m.senderMessageId, qint64(11));
        QCOMPARE(m.extraId, qint64(12));
        QCOMPARE(m.inlineExtra, QByteArray("extra"));
        QCOMPARE(m.nonSecret, true);
        QCOMPARE(m.previewId, QByteArray("pid"));
        QCOMPARE(m.previewData, QByteArray("pdata"));
        QCOMPARE(m.senderDevHash, qint64(13));
    }

    // A full round trip without recorded bytes: what writeInlineMessage puts out for a group,
    // readBody must bring back. Here the chat id 555 identifies the conversation and the receiver
    // list is empty.
    void groupFileMessageComesBackFromItsBody()
    {
        PendingUpload upload = sampleUpload();
        upload.attributes.isGroupChat = true;
        upload.attributes.chatId = 555;
        upload.destination.receivers.clear();
        const DownloadedMessage m = readBody(writeInlineMessage(upload));
        QCOMPARE(m.fileName, upload.attributes.fileName);
        QCOMPARE(m.mimeType, upload.attributes.mimeType);
        QCOMPARE(m.senderHash, upload.destination.senderHash);
        QCOMPARE(m.thumbnail, upload.attributes.thumbnail);
        QCOMPARE(m.content, upload.attributes.content);
        QVERIFY(m.receivers.isEmpty());
        QCOMPARE(m.messageAttributes, upload.attributes.messageAttributes);
        QCOMPARE(m.chatId, qint64(555));
        QCOMPARE(m.senderMessageId, upload.attributes.senderMessageId);
        QCOMPARE(m.previewId, upload.attributes.previewId);
        QCOMPARE(m.previewData, upload.attributes.previewData);
        // The display name is not part of the body, so it comes back empty whatever the sample
        // holds.
        QVERIFY(m.senderDisplayName.isEmpty());
    }

    void damagedBodiesLeaveTheStreamBad()
    {
        const QByteArray body = fixture("inline_text_single_chat.bin");
        // Each proper prefix is tried, from no bytes at all to one byte short. The intact body is
        // left out since it must read well.
        for (int size = 0; size < body.size(); ++size) {
            QDataStream::Status status;
            readBody(body.left(size), &status);
            QVERIFY2(status != QDataStream::Ok, qPrintable(QString::number(size)));
        }
        // The receiver count: 0x7fffffff lists would reserve gigabytes before the first item.
        QByteArray forged = body;
        // In front of the text stand its own 4-byte length and, before that, the 4-byte count of
        // the list, hence 8 back from the first "peer-hash".
        const int count = forged.indexOf("peer-hash") - 8;
        forged.replace(count, 4, QByteArray::fromHex("7fffffff"));
        QDataStream::Status status;
        const DownloadedMessage m = readBody(forged, &status);
        QVERIFY(status != QDataStream::Ok);
        // The list must not keep items read before the failure, or a caller could take a partial
        // receiver list for a whole one.
        QVERIFY(m.receivers.isEmpty());
    }

    void previewIsReadUpToItsSignature()
    {
        QDataStream stream(fixture("preview.bin"));
        MessagePreviewInfo preview;
        stream >> preview;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(preview.url, QStringLiteral("https://example.org/a"));
        QCOMPARE(preview.normalizedUrl, QStringLiteral("example.org/a"));
        // Text ends at its first zero byte.
        QCOMPARE(preview.title, QString::fromUtf8("Caf\xc3\xa9"));
        // A null text and an empty one are different in the stream: the description must come back
        // null, the image URL empty but not null.
        QVERIFY(preview.description.isNull());
        QVERIFY(!preview.imageUrl.isNull() && preview.imageUrl.isEmpty());
        QCOMPARE(preview.imageWidth, 640);
        QCOMPARE(preview.imageHeight, 480);
        QCOMPARE(preview.imageParam, -1);
        QCOMPARE(preview.scaledImage, QByteArray("JPEGDATA"));
        // Reading a preview stops before the signature and leaves sign empty. The caller takes it
        // from the same stream as a separate byte array, as the next lines do.
        QVERIFY(preview.sign.isEmpty());
        QByteArray sign;
        stream >> sign;
        QCOMPARE(sign, QByteArray("SIGNATURE"));
    }

    // Writing and reading are not symmetrical: operator<< puts the signature out after the
    // preview, while operator>> leaves it in the stream. Reading it separately must bring the
    // stream exactly to its end.
    void previewComesBackWithItsSignatureAfterIt()
    {
        MessagePreviewInfo preview;
        preview.url = QStringLiteral("https://example.org/\u00e9");
        preview.title = QStringLiteral("t");
        preview.imageWidth = 3;
        preview.scaledImage = "img";
        preview.sign = "sig";
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << preview;
        QDataStream in(bytes);
        MessagePreviewInfo read;
        QByteArray sign;
        in >> read >> sign;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        // Without this the comparison would fail, since the preview just read has no signature of
        // its own.
        read.sign = sign;
        QCOMPARE(read, preview);
        // QString's comparison treats null and empty as equal, so the equality above does not show
        // that an unset text stays null.
        QVERIFY(read.normalizedUrl.isNull());
    }

    void receivedMessageTakesTheItemsInformation()
    {
        FileForDeviceExInternal2 item = sampleItem();
        MessageDownloadAttributes attributes;
        attributes.mimeType = "image/jpeg";
        attributes.chatId = 1;
        attributes.senderMessageId = 2;
        attributes.receivers = {"a"};
        const DownloadedMessage m(attributes, MessageMetaInfo(item), QStringLiteral("/c/f.jpg"), true, {"b"});
        QCOMPARE(m.mimeType, attributes.mimeType);
        QCOMPARE(m.chatId, qint64(1));
        QCOMPARE(m.senderMessageId, qint64(2));
        // Both sources have a chat id and a sender message id. Those from the attributes (1 and 2)
        // go to the plain fields, those from the item to the meta fields, and neither overwrites
        // the other.
        QCOMPARE(m.metaChatId, item.chatId);
        QCOMPARE(m.metaSenderMessageId, item.senderMessageId);
        QCOMPARE(m.serverMessageId, item.serverMessageId);
        QCOMPARE(m.downloadId, item.downloadId);
        QCOMPARE(m.senderHash, item.senderHash);
        QCOMPARE(m.storageAddr, item.storageAddr);
        QCOMPARE(m.files, item.files);
        QCOMPARE(m.extraText2, item.extraText2);
        QCOMPARE(m.resizeNumber, item.resizeNumber);
        QCOMPARE(m.metaReserved, qint64(0));
        QCOMPARE(m.receivers, QByteArrayList {"a"});
        // The copy comes from the constructor's last argument here, so it may differ from
        // receivers, unlike after reading a body, where both hold one list.
        QCOMPARE(m.receiversCopy, QByteArrayList {"b"});
        QCOMPARE(m.filePath, QStringLiteral("/c/f.jpg"));
        QCOMPARE(m.complete, true);
        QCOMPARE(m.serverMessageIdOnServer, qint64(-1));
        QCOMPARE(m.nonSecret, false);
        QVERIFY(m.messageTime.isNull());
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
ZORBEL_TEST(TstMessageRecordBodies)
#include "tst_message_records_bodies.moc"
