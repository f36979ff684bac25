/*
 * Feeds hand-built bytes to the functions that read message bodies, link previews and single
 * fields, and compares the results field by field; no model object is created, as the model's
 * functions used here are static. A body is UTF-8 text, a zero byte, then tagged entries: 1 is a
 * reply, 2 a resize description, 3 the text entities. The helpers at the top write that form, so
 * their field order and integer widths must match what the decoder reads. Each data method
 * supplies the rows for the test of the same name.
 */
#include "test_registry.h"

#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "core/models/messages/message_data_codec.h"
#include "core/models/messages/received_message_fields.h"
#include "core/models/messages/usermessagesmodel.h"

#include <QDataStream>
#include <QtTest>

// The message body and link preview as peers send them, read back without a model: every entry
// kind, cut and unknown entries, cut characters, and which links a text is.

namespace {

// Tagged entries written the way a peer does, at version 16.
class Entries
{
public:
    // The stream version fixes how strings and byte arrays are laid out, so it has to agree with
    // the one the decoder reads with.
    Entries() : stream_(&bytes_, QIODevice::WriteOnly) { stream_.setVersion(QDataStream::Qt_5_4); }
    // The C++ type of the value decides how many bytes are written: qint8(1) is one byte,
    // qint64(17) is eight. The casts in the rows are therefore part of the format. Returning the
    // reference lets a whole body be chained on a temporary.
    template<typename T> Entries &operator<<(const T &value)
    {
        stream_ << value;
        return *this;
    }
    // Puts the text and its zero byte in front of the entries: after("re") gives the two letters,
    // one zero, then the tagged data. With no entries written, the result ends at the zero.
    QByteArray after(const QByteArray &text) const { return text + '\0' + bytes_; }
    QByteArray bytes() const { return bytes_; }

private:
    // Must stay declared before the stream, which takes its address while being constructed.
    QByteArray bytes_;
    QDataStream stream_;
};

// Writes the payload of a tag 2 entry without the tag, so callers write qint8(2) first and append
// this after the text. The count is a single byte, which limits a description to 255 resizes.
QByteArray resizeDescription(const QString &displayName, const QList<QPair<QSize, QString>> &resizes)
{
    Entries entries;
    entries << qint8(1) << quint8(resizes.size()) << displayName;
    for (const auto &resize : resizes)
        entries << qint32(resize.first.width()) << qint32(resize.first.height()) << qint8(1) << resize.second;
    return entries.bytes();
}

// References are handed to resizes by position: the first resize gets the first address and size
// 100, the second gets the other and 200. A third resize finds none.
const QList<QPair<QByteArray, qint64>> kFiles {{"https://files.test/s", 100}, {"https://files.test/m", 200}};

} // namespace

class TstMessagesModelCodec : public QObject
{
    Q_OBJECT

private slots:
    void decodesEntries_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<QByteArray>("replyHash");
        QTest::addColumn<QByteArray>("entities");
        QTest::addColumn<int>("resizes");
        QTest::addColumn<bool>("unknownTag");

        // Bytes 1 and 2 would be tags after a zero byte; without one they remain part of the text.
        QTest::newRow("no zero byte: all text")
            << QByteArray("plain \x01\x02 text") << QStringLiteral("plain \x01\x02 text") << qint64(0) << QByteArray()
            << QByteArray() << 0 << false;
        // The length is given because the constructor would otherwise stop at the zero and lose
        // the very byte being tested.
        QTest::newRow("zero byte, no entries")
            << QByteArray("hi\0", 3) << QStringLiteral("hi") << qint64(0) << QByteArray() << QByteArray() << 0 << false;
        // Tag 0 has no payload, so the next byte is read as a tag again.
        QTest::newRow("tag 0 skipped, then a reply")
            << (Entries() << qint8(0) << qint8(1) << qint64(17) << QByteArray("peer")).after("re")
            << QStringLiteral("re") << qint64(17) << QByteArray("peer") << QByteArray() << 0 << false;
        QTest::newRow("entities") << (Entries() << qint8(3) << QByteArray(R"({"version":1,"entities":[]})")).after("x")
                                  << QStringLiteral("x") << qint64(0) << QByteArray()
                                  << QByteArray(R"({"version":1,"entities":[]})") << 0 << false;
        // Three resizes are described but only two references exist, so the third is left out and
        // two remain.
        QTest::newRow("resizes, one without a download reference")
            << (Entries() << qint8(2)).after("img")
                + resizeDescription(QStringLiteral("cat.png"),
                                    {{QSize(144, 100), QStringLiteral("cats.png")},
                                     {QSize(320, 222), QStringLiteral("catm.png")},
                                     {QSize(800, 555), QStringLiteral("cat.png")}})
            << QStringLiteral("img") << qint64(0) << QByteArray() << QByteArray() << 2 << false;
        // The length of an unknown entry cannot be known, so nothing after tag 9 can be read: the
        // entities that follow stay empty, while the reply read before it is kept.
        QTest::newRow("unknown tag stops after the reply")
            << (Entries() << qint8(1) << qint64(5) << QByteArray("h") << qint8(9) << qint8(3) << QByteArray("{}"))
                   .after("t")
            << QStringLiteral("t") << qint64(5) << QByteArray("h") << QByteArray() << 0 << true;
        // The id needs eight bytes and only four follow, so the result is 0 and not 7. A cut entry
        // is not reported as an unknown tag.
        QTest::newRow("cut reply leaves zeros")
            << (Entries() << qint8(1) << qint32(7)).after("t") << QStringLiteral("t") << qint64(0) << QByteArray()
            << QByteArray() << 0 << false;
        // The number stands where the byte array's length belongs and announces about two
        // gigabytes, with a single byte behind it. The entities must come out empty and the text
        // must survive.
        QTest::newRow("byte array longer than the data")
            << (Entries() << qint8(3) << quint32(0x7fffffff) << qint8(1)).after("t") << QStringLiteral("t") << qint64(0)
            << QByteArray() << QByteArray() << 0 << false;
        // A count of 200 is followed by a name length that the data cannot satisfy. No resize may
        // be made up from the count alone.
        QTest::newRow("resize name longer than the data")
            << (Entries() << qint8(2) << qint8(1) << quint8(200) << quint32(0x7ffffffe)).after("t")
            << QStringLiteral("t") << qint64(0) << QByteArray() << QByteArray() << 0 << false;
    }

    void decodesEntries()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        QFETCH(qint64, replyId);
        QFETCH(QByteArray, replyHash);
        QFETCH(QByteArray, entities);
        QFETCH(int, resizes);
        QFETCH(bool, unknownTag);

        const messagedata::Decoded decoded = messagedata::decode(data, kFiles);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.replyMessageId, replyId);
        QCOMPARE(decoded.replySenderHash, replyHash);
        QCOMPARE(decoded.textEntities, entities);
        QCOMPARE(decoded.resizes.size(), resizes);
        QCOMPARE(decoded.stoppedAtUnknownTag, unknownTag);
    }

    void resizesTakeTheirDownloadReferences()
    {
        const QByteArray data = (Entries() << qint8(2)).after("img")
            + resizeDescription(QStringLiteral("cat.png"),
                                {{QSize(144, 100), QStringLiteral("../../cats.png")},
                                 {QSize(320, 222), QStringLiteral("catm.png")}});
        // The first name carries a path on purpose: it comes from a peer, and only its last part,
        // cats.png, may end up in the resize's path.
        const messagedata::Decoded decoded = messagedata::decode(data, kFiles);
        QCOMPARE(decoded.displayName, QStringLiteral("cat.png"));
        QCOMPARE(decoded.resizes.size(), 2);
        QCOMPARE(decoded.resizes.at(0).width, 144);
        QCOMPARE(decoded.resizes.at(0).path, QStringLiteral("cats.png"));
        QCOMPARE(decoded.resizes.at(0).downloadUrl, QByteArray("https://files.test/s"));
        // The size 200 shows that the second resize took the second reference and not the first
        // again.
        QCOMPARE(decoded.resizes.at(1).downloadSize, qint64(200));
        QCOMPARE(decoded.resizes.at(1).state, int(CoreApi::MessageResizeState::NotDownloaded));
    }

    void encodeIsReadBack()
    {
        const QByteArray data = messagedata::encode(QStringLiteral("héllo"), "hash", 17, "{}", QByteArray());
        // The accented letter takes two bytes in UTF-8, so this also checks that the text is not
        // written in a one-byte encoding.
        QVERIFY(data.startsWith(QStringLiteral("héllo").toUtf8() + '\0'));
        const messagedata::Decoded decoded = messagedata::decode(data, {});
        QCOMPARE(decoded.text, QStringLiteral("héllo"));
        QCOMPARE(decoded.replyMessageId, qint64(17));
        QCOMPARE(decoded.textEntities, QByteArray("{}"));
    }

    void fixesCutUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("fixed");
        // The lead byte tells how long a character should be: c3 starts two bytes, e2 three, f0
        // four. If fewer are present at the end, the lead byte and what follows it are removed, so
        // e2 82 disappears while e2 82 ac stays.
        QTest::newRow("ascii") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("lead byte at the end") << QByteArray("ab\xc3") << QByteArray("ab");
        QTest::newRow("two of three") << QByteArray("ab\xe2\x82") << QByteArray("ab");
        QTest::newRow("three of four") << QByteArray("a\xf0\x9f\x98") << QByteArray("a");
        QTest::newRow("two of four") << QByteArray("ab\xf0\x9f") << QByteArray("ab");
        QTest::newRow("whole three-byte character") << QByteArray("a\xe2\x82\xac") << QByteArray("a\xe2\x82\xac");
        QTest::newRow("whole two-byte character") << QByteArray("ab\xc3\xa9") << QByteArray("ab\xc3\xa9");
        QTest::newRow("whole four-byte character") << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x80");
        // Input shorter than three bytes is returned unchanged, so the lone lead byte stays here
        // although the same ending is removed from "ab" plus c3.
        QTest::newRow("under three bytes") << QByteArray("a\xc3") << QByteArray("a\xc3");
    }

    void fixesCutUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, fixed);
        // Works in place, so the fetched copy is itself the result to compare.
        UserMessagesModel::fixUtf8String(bytes);
        QCOMPARE(bytes, fixed);
    }

    void cutCharacterLeavesTheText()
    {
        // There is no zero byte, so all of it is text. The whole two-byte character and the space
        // are kept, and the two bytes of an unfinished three-byte character are dropped during
        // decoding.
        const messagedata::Decoded decoded = messagedata::decode(QByteArray("caf\xc3\xa9 \xe2\x82"), {});
        QCOMPARE(decoded.text, QStringLiteral("café "));
    }

    void findsLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("onlyUrl");
        QTest::addColumn<QString>("firstUrl");
        // The link comes back entirely in lower case, path included, so it can differ from what
        // the user typed.
        QTest::newRow("upper case") << QStringLiteral("HTTPS://Example.COM/Path") << true
                                    << QStringLiteral("https://example.com/path");
        // A link inside other text is still found as the first one, but the text no longer counts
        // as only a link.
        QTest::newRow("word before") << QStringLiteral("see https://example.com/a") << false
                                     << QStringLiteral("https://example.com/a");
        QTest::newRow("other scheme") << QStringLiteral("ftp://example.com/a") << false << QString();
        QTest::newRow("no scheme") << QStringLiteral("example.com") << false << QString();
        QTest::newRow("port and query") << QStringLiteral("http://host.test:8080/a?b=c") << true
                                        << QStringLiteral("http://host.test:8080/a?b=c");
        QTest::newRow("user before the host")
            << QStringLiteral("http://user:pw@host.test") << true << QStringLiteral("http://user:pw@host.test");
        // The final point is left out of the returned link, yet the text still counts as only a
        // link.
        QTest::newRow("trailing point") << QStringLiteral("http://host.test/a.") << true
                                        << QStringLiteral("http://host.test/a");
    }

    void findsLinks()
    {
        QFETCH(QString, text);
        QFETCH(bool, onlyUrl);
        QFETCH(QString, firstUrl);
        QCOMPARE(UserMessagesModel::isOnlyUrl(text), onlyUrl);
        QCOMPARE(UserMessagesModel::getFirstUrl(text), firstUrl);
    }

    void noPushTypes_data()
    {
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<bool>("noPush");
        // The type has to match as a whole: the same name with ".v2" added is not recognised, as
        // the third row shows.
        QTest::newRow("name changed") << QByteArray("com.zorbel.service.groupchat.namechanged") << true;
        QTest::newRow("chat deleted") << QByteArray("com.zorbel.service.chat.chatdeleted") << true;
        QTest::newRow("with a version") << QByteArray("com.zorbel.service.groupchat.namechanged.v2") << false;
        QTest::newRow("text") << QByteArray("com.zorbel.textmessage") << false;
    }

    void noPushTypes()
    {
        QFETCH(QByteArray, mimeType);
        QFETCH(bool, noPush);
        QCOMPARE(UserMessagesModel::isNoPush(mimeType), noPush);
    }

    void sendTimeUnit_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("milliseconds");
        // The unit is judged by size alone. Values up to 4070908799999 are taken as milliseconds;
        // from 4070908800000 on they are microseconds and divided by 1000, the remainder dropped,
        // so 1700000000123456 becomes 1700000000123.
        QTest::newRow("last milliseconds value") << qint64(4070908799999) << qint64(4070908799999);
        QTest::newRow("first microseconds value") << qint64(4070908800000) << qint64(4070908800);
        QTest::newRow("microseconds of today") << qint64(1700000000123456) << qint64(1700000000123);
    }

    void sendTimeUnit()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, milliseconds);
        CoreApi::ApiV2::DownloadedMessage message;
        // The send time is derived from this field, so nothing else in the message needs to be
        // set.
        message.downloadId = value;
        QCOMPARE(received::sendTime(message).toMSecsSinceEpoch(), milliseconds);
    }

    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain");
        // Only what follows the last separator is kept. If that is empty, "." or "..", the result
        // is empty, so callers must be ready for a name that yields nothing.
        QTest::newRow("plain") << QStringLiteral("a.jpg") << QStringLiteral("a.jpg");
        QTest::newRow("up and out") << QStringLiteral("../../etc/a.jpg") << QStringLiteral("a.jpg");
        QTest::newRow("absolute") << QStringLiteral("/.chats/9/a.jpg") << QStringLiteral("a.jpg");
        QTest::newRow("parent alone") << QStringLiteral("..") << QString();
        QTest::newRow("ends in parent") << QStringLiteral("a/..") << QString();
        QTest::newRow("dot") << QStringLiteral(".") << QString();
        QTest::newRow("trailing separator") << QStringLiteral("a/") << QString();
    }

    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, plain);
        QCOMPARE(messagedata::plainFileName(name), plain);
    }

    void previewRecordAndSignature()
    {
        CoreApi::MessagePreviewInfo info;
        info.url = QStringLiteral("https://example.com");
        info.title = QStringLiteral("Example");
        info.scaledImage = "png";
        QByteArray record;
        {
            // The inner block ends the stream before the bytes it wrote are used.
            QDataStream stream(&record, QIODevice::WriteOnly);
            stream.setVersion(QDataStream::Qt_5_4);
            stream << info;
        }
        // The writer ends with the (empty) signature slot: the record proper ends before it.
        const QByteArray signedBytes = record.left(record.size() - 4);
        QByteArray signature = "sig";
        // Starts from the record without its four-byte empty slot, so the real signature takes
        // that slot's place.
        QByteArray data = signedBytes;
        {
            // Append mode starts writing at the end; plain write mode would start at the first
            // byte and overwrite the record.
            QDataStream stream(&data, QIODevice::Append);
            stream.setVersion(QDataStream::Qt_5_4);
            stream << signature;
        }
        const messagedata::Preview preview = messagedata::readPreview(data);
        QVERIFY(preview.readable);
        QCOMPARE(preview.info.title, QStringLiteral("Example"));
        // The signed bytes must come back exactly as received, since a signature covers those
        // bytes and not the decoded fields.
        QCOMPARE(preview.signedBytes, signedBytes);
        QCOMPARE(preview.signature, signature);

        // A record that ends before the signature slot is still readable and has an empty
        // signature. One byte less cuts into the record itself, and then the preview is reported
        // as unreadable.
        QVERIFY(messagedata::readPreview(signedBytes).readable);
        QVERIFY(messagedata::readPreview(signedBytes).signature.isEmpty());
        QVERIFY(!messagedata::readPreview(signedBytes.left(signedBytes.size() - 1)).readable);
    }
};

ZORBEL_TEST(TstMessagesModelCodec)

#include "tst_messages_model_codec.moc"
