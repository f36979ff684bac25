/*
 * Builds stored messages byte by byte and feeds them to the client's raw decoder. Good bytes must
 * come out as a flat result object, and broken bytes must be refused without touching the caller's
 * pointer. The client is never initialized or given an endpoint, so decoding has to work without
 * either. The broken rows patch bytes at offsets that follow from the builder's layout, so a
 * change to that layout must be carried over to them.
 */
#include "core/network/http/messageserviceclient.h"
#include "test_registry.h"

#include <QDataStream>
#include <QtTest>

#include <memory>
#include <thread>

using CoreApi::GetMessagesResultData;
using CoreApi::ApiV2::MessageServiceClient;

namespace {

using Files = QList<QPair<QByteArray, qint64>>;

// A stored chat message in the binary stream form, laid out field by field: groups open with '{'
// and close with '}', an optional list is led by 0x1C (present) or stands as 0x1E (absent).
class RawMessage
{
public:
    explicit RawMessage(quint32 version = 2) : version_(version) { }

    // Sets the flag as well as the list, so an empty list given here would be written as present
    // with a count of 0, unlike a list that was never given.
    RawMessage &withFiles(const Files &files)
    {
        files_ = files;
        hasFiles_ = true;
        return *this;
    }
    RawMessage &withChanged(qint64 changed)
    {
        changed_ = changed;
        return *this;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::BigEndian);
        // Field order and widths are the format itself. QDataStream puts a 32-bit length before
        // each QByteArray and writes the bool as one byte, so this head takes 48 bytes:
        // 1+4+8+8+10+8+8+1.
        stream << quint8('{') << version_ << qint64(901) << qint64(17) << QByteArray("user-1")
               << qint64(1700000000123LL) << QByteArray("body") << true;
        if (!hasFiles_) {
            stream << quint8(0x1E);
        } else {
            stream << quint8(0x1C) << quint8('{') << quint16(files_.size());
            for (const auto &file : files_) {
                // The id is made from the url, so the url's text occurs twice in each file group,
                // first inside the id. The inner group with count 0 is an empty list.
                stream << quint8('{') << quint32(1) << QByteArray("id-" + file.first) << file.first << file.second
                       << quint8('{') << quint16(0) << quint8('}') << quint8('}');
            }
            stream << quint8('}');
        }
        // Version 1 ends without a change time, so the closing brace follows the file list
        // directly.
        if (version_ >= 2)
            stream << changed_;
        stream << quint8('}');
        return out;
    }

private:
    quint32 version_;
    Files files_;
    bool hasFiles_ = false;
    // Differs from the creation time by 876 ms, so a decoder that mixed the two up would fail.
    qint64 changed_ = 1700000000999LL;
};

} // namespace

// One stored message that reached the core as raw bytes, decoded and flattened.
class TstRawMessageData : public QObject
{
    Q_OBJECT

    MessageServiceClient client_ {nullptr, nullptr, QStringLiteral("client")};

private slots:
    void decodesAndFlattens_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<Files>("files");
        QTest::addColumn<qint64>("changed");
        const Files three {{"https://f/1", 10}, {"https://f/2", 20}, {"https://f/3", 30}};
        QTest::newRow("no files") << RawMessage().bytes() << Files() << 1700000000999LL;
        QTest::newRow("three files") << RawMessage().withFiles(three).bytes() << three << 1700000000999LL;
        // 5000000000 is above 4294967296; a size squeezed into 32 bits would come out as
        // 705032704.
        QTest::newRow("a file beyond 4 GiB keeps its size")
            << RawMessage().withFiles({{"https://f/big", 5000000000LL}}).bytes()
            << Files {{"https://f/big", 5000000000LL}} << 1700000000999LL;
        QTest::newRow("never changed is the epoch") << RawMessage().withChanged(0).bytes() << Files() << 0LL;
        QTest::newRow("a first-version record has no change time")
            << RawMessage(1).withFiles(three).bytes() << three << 0LL;
    }

    void decodesAndFlattens()
    {
        QFETCH(QByteArray, raw);
        QFETCH(Files, files);
        QFETCH(qint64, changed);
        std::shared_ptr<GetMessagesResultData> data;
        // The chat id is not in the bytes. The caller passes 55 and must find it in the result.
        QVERIFY(client_.getMessageDataFromRawData(55, raw, &data));
        QVERIFY(data);
        QCOMPARE(data->chatId, 55LL);
        QCOMPARE(data->messageId, 901LL);
        QCOMPARE(data->senderMessageId, 17LL);
        QCOMPARE(data->senderId, QByteArray("user-1"));
        QCOMPARE(data->message, QByteArray("body"));
        QVERIFY(data->encrypted);
        QCOMPARE(data->created.toMSecsSinceEpoch(), 1700000000123LL);
        // A change time of 0 must be a valid date at the epoch, not an invalid QDateTime.
        QVERIFY(data->changed.isValid());
        QCOMPARE(data->changed.toMSecsSinceEpoch(), changed);
        QVERIFY(data->serviceMessageId.isEmpty());
        QCOMPARE(data->files, files);
        // The flat url and size repeat the first file's values, or are empty and 0 when there are
        // no files.
        QCOMPARE(data->fileUrl, files.isEmpty() ? QByteArray() : files.first().first);
        QCOMPARE(data->fileSize, files.isEmpty() ? 0LL : files.first().second);
    }

    void refusesBrokenBytes_data()
    {
        QTest::addColumn<QByteArray>("raw");
        const QByteArray whole = RawMessage().withFiles({{"https://f/1", 1}}).bytes();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("{");
        QTest::newRow("cut before its end") << whole.left(whole.size() - 1);
        // The first match lies inside the file's id, so the cut leaves 6 of that id's 14 bytes.
        QTest::newRow("cut inside the file list") << whole.left(whole.indexOf("https://f/1") + 3);
        QTest::newRow("no group") << whole.mid(1);
        QByteArray badMarker = RawMessage().bytes();
        // Counted from the end: the closing brace takes 1 byte, the change time 8 and the marker
        // 1, hence size minus 10.
        badMarker[badMarker.size() - 10] = char(0x00); // the file list's marker
        QTest::newRow("neither present nor absent") << badMarker;
        QByteArray claims = whole;
        // The length prefix sits in the 4 bytes before the text, high byte first, so 00 00 00 06
        // becomes 7F 00 00 06, or 2130706438.
        claims[whole.indexOf("user-1") - 4] = char(0x7F); // a sender id longer than the bytes
        QTest::newRow("a length beyond the bytes") << claims;
    }

    void refusesBrokenBytes()
    {
        QFETCH(QByteArray, raw);
        const auto kept = std::make_shared<GetMessagesResultData>();
        // Starting from a real object shows that a failed decode neither replaces nor clears the
        // caller's pointer.
        std::shared_ptr<GetMessagesResultData> out = kept;
        QVERIFY(!client_.getMessageDataFromRawData(55, raw, &out));
        QCOMPARE(out.get(), kept.get());
    }

    // The send and receive service calls it from its own thread while the client lives on another.
    void decodesOnAnyThread()
    {
        const QByteArray raw = RawMessage().withFiles({{"https://f/1", 1}}).bytes();
        bool decoded = false;
        std::shared_ptr<GetMessagesResultData> data;
        std::thread caller([&] { decoded = client_.getMessageDataFromRawData(8, raw, &data); });
        // The join must come before the reads: it ends the other thread's writes to both captured
        // variables.
        caller.join();
        QVERIFY(decoded);
        QCOMPARE(data->chatId, 8LL);
        QCOMPARE(data->fileUrl, QByteArray("https://f/1"));
    }
};

ZORBEL_TEST(TstRawMessageData)
#include "tst_raw_message_data.moc"
