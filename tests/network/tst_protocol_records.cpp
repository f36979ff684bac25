/*
 * Pins the byte layout of the protocol records and how their readers behave on damaged input. Hex
 * texts stand for what is sent or stored, and hand-built records next to them hold the same
 * values; written() and readFrom() carry a record one way or the other so the two can be compared.
 * Other tests cut the bytes short, claim huge counts or lengths, or compare the project's own
 * readers with Qt's. Targets are often filled beforehand, so that a value left over from before
 * the read would show.
 */
#include "core/network/file_for_device_records.h"
#include "core/network/frame_stream_reading.h"
#include "core/network/frontend_protocol_records.h"
#include "core/types/messaging_error_info.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QtTest>

using CoreApi::ApiV2::FileForDeviceEx2;
using CoreApi::ApiV2::FileForDeviceExInternal2;

namespace {

// Adjacent literals are joined by the compiler, so a record can be written one field per line and
// still be one hex text.
QByteArray recordHex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The stream version is fixed because Qt's encoding of its own types depends on it; with the
// default, the expected bytes could change with the Qt in use. Numbers come out in QDataStream's
// default big-endian order.
template<typename T> QByteArray written(const T &value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(16);
    stream << value;
    return bytes;
}

// Returns the stream's status after the read. The value keeps whatever the operator left in it,
// also on failure, which the tests on damaged input look at. The version must be the one written()
// uses.
template<typename T> QDataStream::Status readFrom(const QByteArray &bytes, T &value)
{
    QDataStream stream(bytes);
    stream.setVersion(16);
    stream >> value;
    return stream.status();
}

// Two devices as the server sends them, field by field.
const char kDevice1[] = "fffffffffffffffe" // serverData -2
                        "8000000000000001" // devHash
                        "00000002"
                        "5063" // name "Pc"
                        "00000000002584e2"
                        "00000000"
                        "01" // 2020-01-01 00:00 UTC: day, ms, spec
                        "00000008"
                        "31302e302e302e31" // ip "10.0.0.1"
                        "03"; // os
// The counterpart to the first device: the name is null (length ffffffff) while the ip is empty
// (length 0), and the two must stay distinct. The time 0036ee80 is 3,600,000 ms, one hour after
// midnight, and the last byte ff is an os of -1.
const char kDevice2[] = "0000000000000007"
                        "0000000000000002"
                        "ffffffff" // null name
                        "00000000002584e3"
                        "0036ee80"
                        "01" // 2020-01-02 01:00 UTC
                        "00000000" // empty ip
                        "ff";

DeviceInfo device1()
{
    DeviceInfo device;
    device.serverData = -2;
    // Has the top bit set, so a hash passed through a signed or narrower type would have a chance
    // to show.
    device.devHash = 0x8000000000000001ull;
    device.name = "Pc";
    device.registered = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    device.ip = "10.0.0.1";
    device.os = 3;
    return device;
}

// A queue row with every field set, and the same row built by hand.
FileForDeviceExInternal2 queueItem()
{
    FileForDeviceExInternal2 item;
    static_cast<FileForDeviceEx2 &>(item) = FileForDeviceEx2(
        1, 2, 3, 4, "ab", -1, QByteArray(), 8, 9, QHostAddress(QStringLiteral("127.0.0.1")), 11, 12, 13, "h", 443, 99);
    // The constructor does not take port2 or data17, so they are set here. An empty but non-null
    // data17 is written as length 0, whereas the null data7 is written as ffffffff.
    item.port2 = 0x8001;
    item.data17 = QByteArray("");
    item.queueValue1 = 21;
    item.queueValue2 = -2;
    item.queueValue3 = 23;
    item.path = QStringLiteral("/5");
    item.origin = 3;
    return item;
}

// The stored form of queueItem(). The constructor's last argument, 99, is missing on purpose:
// localValue is not part of the row. Byte arrays carry their length in bytes, and so does the
// path: "/5" is two UTF-16 units, hence length 4.
const char kQueueRow[] = "01" // format mark
                         "0000000000000001"
                         "0000000000000002"
                         "0000000000000003"
                         "0000000000000004"
                         "00000002"
                         "6162" // senderHash
                         "ffffffff" // value6 -1
                         "ffffffff" // null data7
                         "0000000000000008"
                         "0000000000000009"
                         "00"
                         "7f000001" // IPv4 127.0.0.1
                         "000000000000000b"
                         "0000000c"
                         "0000000d"
                         "00000001"
                         "68" // head
                         "01bb"
                         "8001" // port, port2
                         "00000000" // empty data17
                         "00000015"
                         "fffe"
                         "00000017" // queue values
                         "00000004"
                         "002f0035" // path "/5"
                         "00000003"; // origin

// Each number is different, so two swapped fields cannot cancel out in a comparison. The "%8" in
// the error text has to reach the debug output unchanged; chained QString::arg calls could take it
// for a place marker.
MessagingErrorInfo errorInfo()
{
    MessagingErrorInfo info;
    info.senderHash = recordHex("a0b1");
    info.recieverHash = "r";
    info.dateTime = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    info.gchatId = -5;
    info.fileId = 6;
    info.fname = 7;
    info.senderMessageId = 8;
    info.senderDevHash = 9;
    info.errorText = QStringLiteral("bad %8 block");
    info.debugDataJson = QStringLiteral("{}");
    info.type = MessagingErrorInfo::DownloadError;
    info.blockIndex = 10;
    info.login = QStringLiteral("me");
    info.devId = 11;
    info.devName = QStringLiteral("desk");
    info.platform = QStringLiteral("linux");
    info.architecture = QStringLiteral("x86_64");
    return info;
}

// The version 1 form of errorInfo(): twelve fields after the version, none of the user's.
QByteArray errorInfoVersion1()
{
    const MessagingErrorInfo info = errorInfo();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(16);
    // Spelled out by hand because the record's own operator writes version 2. The order here is
    // the version 1 format itself and differs from the order of the members in errorInfo(), so it
    // must not be tidied.
    stream << qint32(1) << qint32(info.type) << info.fname << info.blockIndex << info.fileId << info.gchatId
           << info.dateTime << info.errorText << info.senderHash << info.recieverHash << info.debugDataJson
           << info.senderDevHash << info.senderMessageId;
    return bytes;
}

// Reads a list of T whose count cannot be true. The macros return only from this helper, so after
// a failure the caller still goes on to the next type; the name tells which one failed.
template<typename T> void checkHostileCount(const char *name)
{
    // A count of 0x7FFFFFFF and only four bytes after it.
    const QByteArray bytes = recordHex("7fffffff"
                                       "01020304");
    QList<T> list;
    // One entry beforehand, so that an empty list afterwards means the reader cleared it.
    list.append(T {});
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(readFrom(bytes, list), QDataStream::ReadPastEnd);
    QVERIFY2(list.isEmpty(), name);
    // A time limit stands in for watching memory: reserving or looping over 2,147,483,647 entries
    // would be expected to take longer than 200 ms.
    QVERIFY2(timer.elapsed() < 200, name);
}

} // namespace

class TstProtocolRecords : public QObject
{
    Q_OBJECT

private slots:
    void deviceListGoldenBytes()
    {
        DeviceInfo second;
        second.serverData = 7;
        second.devHash = 2;
        second.registered = QDateTime(QDate(2020, 1, 2), QTime(1, 0), Qt::UTC);
        second.ip = QByteArray("");
        second.os = -1;

        const QByteArray bytes = recordHex("00000002") + recordHex(kDevice1) + recordHex(kDevice2);
        QList<DeviceInfo> devices;
        QCOMPARE(readFrom(bytes, devices), QDataStream::Ok);
        QCOMPARE(devices.size(), 2);
        QVERIFY(devices.at(0) == device1());
        QVERIFY(devices.at(1) == second);
        // Checked apart from the equality above, since QByteArray treats null and empty as equal.
        QVERIFY(devices.at(1).name.isNull());
        QCOMPARE(written(device1()), recordHex(kDevice1));
    }

    void emptyDeviceList()
    {
        // Starts with one device: a count of zero has to clear the list, not leave it as it was.
        QList<DeviceInfo> devices {device1()};
        QCOMPARE(readFrom(recordHex("00000000"), devices), QDataStream::Ok);
        QVERIFY(devices.isEmpty());
    }

    // Two whole entries are not kept when the third breaks off.
    void truncatedThirdDeviceEmptiesTheList_data()
    {
        // How many bytes of the third device are present. A whole one has 48: 3 ends inside
        // serverData, 21 is the two 8-byte numbers, the 4-byte name length and one of the name's
        // two letters, and 47 lacks only the os byte.
        QTest::addColumn<int>("cut");
        const int third = recordHex(kDevice1).size();
        QTest::newRow("inside the first field") << 3;
        QTest::newRow("inside the name") << 8 + 8 + 5;
        QTest::newRow("before the last byte") << third - 1;
    }
    void truncatedThirdDeviceEmptiesTheList()
    {
        QFETCH(int, cut);
        const QByteArray bytes
            = recordHex("00000003") + recordHex(kDevice1) + recordHex(kDevice2) + recordHex(kDevice1).left(cut);
        QList<DeviceInfo> devices;
        QCOMPARE(readFrom(bytes, devices), QDataStream::ReadPastEnd);
        QVERIFY(devices.isEmpty());
    }

    // Qt's own list operator would reserve the whole count before reading anything.
    void hostileCountIsRefusedBeforeAllocating()
    {
        // One call for each record type read as a list, as each has to refuse the count. A new
        // record type with a list reader belongs here too.
        checkHostileCount<DeviceInfo>("DeviceInfo");
        checkHostileCount<ChatFirstMessagesInfo>("ChatFirstMessagesInfo");
        checkHostileCount<DeletedMessage>("DeletedMessage");
        checkHostileCount<ContactListRecord>("ContactListRecord");
        checkHostileCount<ModifiedChatsInfoV6Item>("ModifiedChatsInfoV6Item");
    }

    void hostileLengthInsideARecord()
    {
        // A name claiming 2 GiB with a few bytes behind it.
        const QByteArray bytes = recordHex("0000000000000001"
                                           "0000000000000002"
                                           "7ffffff0"
                                           "5063");
        DeviceInfo device;
        // The old name must not survive a failed read.
        device.name = "old";
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(readFrom(bytes, device), QDataStream::ReadPastEnd);
        QVERIFY(timer.elapsed() < 200);
        // What came before the bad length is kept, the name is emptied and the os after it reads
        // as 0. A single record is thus left partly filled, unlike a list, which is emptied.
        QCOMPARE(device.serverData, 1);
        QCOMPARE(device.devHash, 2u);
        QVERIFY(device.name.isEmpty());
        QCOMPARE(device.os, qint8(0));
    }

    void aStreamAlreadyBadKeepsItsStatus()
    {
        const QByteArray bytes = recordHex("00000001") + recordHex(kDevice1);
        QDataStream stream(bytes);
        stream.setVersion(16);
        // QDataStream changes its status only while it is Ok, so an error set earlier stays. It
        // does not stop the reading either: the device behind it is still decoded, and the list is
        // not emptied, as it would be for an error of its own.
        stream.setStatus(QDataStream::ReadCorruptData);
        QList<DeviceInfo> devices;
        stream >> devices;
        QCOMPARE(stream.status(), QDataStream::ReadCorruptData);
        QCOMPARE(devices.size(), 1);
    }

    // The texts the peer sends decode as Qt's own operator decodes them.
    void stringsReadAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("null") << recordHex("ffffffff") << int(QDataStream::Ok);
        QTest::newRow("empty") << recordHex("00000000") << int(QDataStream::Ok);
        // The second unit, d83d, is half of a surrogate pair without its partner. It has to pass
        // through unchanged, because the reader decodes units and does not judge the text.
        QTest::newRow("two units") << recordHex("00000004"
                                                "00e9d83d")
                                   << int(QDataStream::Ok);
        // The length counts bytes and a UTF-16 unit takes two, so 3 is corrupt data even though
        // all three bytes are there. The row below claims 6 and has only 2, which is a read past
        // the end instead.
        QTest::newRow("odd byte count") << recordHex("00000003"
                                                     "00e9d8")
                                        << int(QDataStream::ReadCorruptData);
        QTest::newRow("short") << recordHex("00000006"
                                            "00e9")
                               << int(QDataStream::ReadPastEnd);
        QTest::newRow("short length") << recordHex("0000") << int(QDataStream::ReadPastEnd);
        QTest::newRow("no length") << QByteArray() << int(QDataStream::ReadPastEnd);
    }
    void stringsReadAsQtReadsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        // Filled beforehand, because Qt's result is the measure on failure too: the old text must
        // not remain where Qt leaves an empty string.
        QString ours = QStringLiteral("old");
        QDataStream stream(bytes);
        stream.setVersion(16);
        FrameStream::readString(stream, ours);
        QCOMPARE(int(stream.status()), status);
        QString qts;
        QCOMPARE(int(readFrom(bytes, qts)), status);
        QCOMPARE(ours, qts);
        // QString equality does not tell null from empty, so this is compared on its own.
        QCOMPARE(ours.isNull(), qts.isNull());
    }

    void hostAddressesReadAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QString();
        QTest::newRow("ipv4") << QStringLiteral("192.168.1.20");
        QTest::newRow("ipv6 with scope") << QStringLiteral("fe80::1%eth0");
        QTest::newRow("any") << QStringLiteral("any");
    }
    void hostAddressesReadAsQtReadsThem()
    {
        QFETCH(QString, text);
        // "any" is no address text but this table's word for the dual-stack QHostAddress::Any,
        // which has to be built from the enum.
        const QHostAddress address
            = text == QLatin1String("any") ? QHostAddress(QHostAddress::Any) : QHostAddress(text);
        QDataStream stream(written(address));
        stream.setVersion(16);
        QHostAddress read(QStringLiteral("10.0.0.1"));
        FrameStream::readHostAddress(stream, read);
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(read, address);
        // For fe80::1%eth0 the part after the percent sign must survive as well.
        QCOMPARE(read.scopeId(), address.scopeId());
    }

    void recordsRoundTrip()
    {
        ChatFirstMessagesInfo horizon;
        horizon.id = -3;
        horizon.firstMessageId = 44;
        horizon.firstServiceMessageId = QStringLiteral("ab");
        // Two letters of a QString take four bytes here, while the four letters of the byte array
        // below take four as well: the fields look alike on the wire but are encoded differently.
        QCOMPARE(written(horizon),
                 recordHex("fffffffffffffffd"
                           "000000000000002c"
                           "00000004"
                           "00610062"));
        ChatFirstMessagesInfo horizonRead;
        QCOMPARE(readFrom(written(horizon), horizonRead), QDataStream::Ok);
        QVERIFY(horizonRead == horizon);

        DeletedMessage deleted;
        deleted.senderHash = "hash";
        deleted.senderMessageId = 5;
        QCOMPARE(written(deleted),
                 recordHex("00000004"
                           "68617368"
                           "0000000000000005"));
        QList<DeletedMessage> deletedRead;
        // A list is a 4-byte count followed by its records, so one written record with 00000001 in
        // front reads back as a list of one.
        QCOMPARE(readFrom(recordHex("00000001") + written(deleted), deletedRead), QDataStream::Ok);
        QCOMPARE(deletedRead, QList<DeletedMessage> {deleted});
    }

    void contactListRecordFromTheWire()
    {
        ContactListRecord record;
        QCOMPARE(readFrom(recordHex("00000002"
                                    "6869"
                                    "0000000000000009"
                                    "8005"),
                          record),
                 QDataStream::Ok);
        QCOMPARE(record.hash, QByteArray("hi"));
        QCOMPARE(record.serverData, 9);
        // The flags are kept as a signed 16-bit number, so 0x8005 is negative; the cast makes the
        // comparison one of bits. 0x8005 has bits 1 and 4 set, removed and synced, but not bit 2,
        // local.
        QCOMPARE(quint16(record.flags), quint16(0x8005));
        QVERIFY(record.isRemoved());
        QVERIFY(!record.isLocal());
        QVERIFY(record.isSyncedContact());
    }

    // Each setter changes its own bit and nothing of what the server sent.
    void contactFlagSetters_data()
    {
        QTest::addColumn<quint16>("before");
        // Which setter the row calls: 0 for removed (bit 1), 1 for local (bit 2), 2 for synced
        // (bit 4).
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("on");
        QTest::addColumn<quint16>("after");
        QTest::newRow("local off of 7") << quint16(0x0007) << 1 << false << quint16(0x0005);
        QTest::newRow("removed on of 8000") << quint16(0x8000) << 0 << true << quint16(0x8001);
        QTest::newRow("removed off of ffff") << quint16(0xFFFF) << 0 << false << quint16(0xFFFE);
        QTest::newRow("synced on of 0") << quint16(0x0000) << 2 << true << quint16(0x0004);
        // Clearing a bit that is already clear changes nothing, and the upper bits stay. The row
        // below does the same for setting a bit already set.
        QTest::newRow("synced off of fff8") << quint16(0xFFF8) << 2 << false << quint16(0xFFF8);
        QTest::newRow("local on of 2") << quint16(0x0002) << 1 << true << quint16(0x0002);
    }
    void contactFlagSetters()
    {
        QFETCH(quint16, before);
        QFETCH(int, which);
        QFETCH(bool, on);
        QFETCH(quint16, after);
        ContactListRecord record;
        record.flags = qint16(before);
        if (which == 0)
            record.setRemoved(on);
        else if (which == 1)
            record.setLocal(on);
        else
            record.setSyncedContact(on);
        QCOMPARE(quint16(record.flags), after);
        QCOMPARE(record.isRemoved(), bool(after & 1));
        QCOMPARE(record.isLocal(), bool(after & 2));
        QCOMPARE(record.isSyncedContact(), bool(after & 4));
    }

    void messageStatusValidity()
    {
        _MessageStatusV2 status;
        QVERIFY(!status.isValid());
        // A negative id counts as valid, so validity here is not a test for a positive number.
        status.senderMessageId = -1;
        QVERIFY(status.isValid());
    }

    void messagingErrorInfoRoundTrip()
    {
        const MessagingErrorInfo sent = errorInfo();
        const QByteArray bytes = written(sent);
        // The record opens with its version, 2, then the type, 4, in four bytes each, then fname,
        // 7, in eight.
        QCOMPARE(bytes.left(16),
                 recordHex("00000002"
                           "00000004"
                           "0000000000000007"));
        MessagingErrorInfo read;
        QCOMPARE(readFrom(bytes, read), QDataStream::Ok);
        QVERIFY(read == sent);
    }

    void messagingErrorInfoVersion1KeepsUserFields()
    {
        MessagingErrorInfo read;
        // Version 1 carries none of the user's fields. The reader must leave them alone, so the
        // login set here stays and the other four keep the defaults of a new record.
        read.login = QStringLiteral("kept");
        QCOMPARE(readFrom(errorInfoVersion1(), read), QDataStream::Ok);
        MessagingErrorInfo expected = errorInfo();
        expected.login = QStringLiteral("kept");
        expected.devId = 0;
        expected.devName.clear();
        expected.platform.clear();
        expected.architecture.clear();
        QVERIFY(read == expected);

        MessagingErrorInfo again;
        QCOMPARE(readFrom(written(read), again), QDataStream::Ok);
        // The version read is not remembered: a record that came in as version 1 is written as
        // version 2, now with the user's fields.
        QCOMPARE(written(read).left(4), recordHex("00000002"));
        QVERIFY(again == read);
    }

    void messagingErrorInfoUnknownVersion()
    {
        const QByteArray bytes = written(errorInfo()).replace(0, 4, recordHex("00000003"));
        QDataStream stream(bytes);
        stream.setVersion(16);
        MessagingErrorInfo read;
        const MessagingErrorInfo before = read;
        // Has to be announced before the read. Qt Test also fails the test if the announced
        // message never comes.
        QTest::ignoreMessage(QtCriticalMsg, "operator>> Error: unsupported version: 3");
        stream >> read;
        // An unknown version does not show in the stream's status. Only the 4 version bytes are
        // consumed and the record stays as it was, so a caller that goes on reading would start in
        // the middle of this record.
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(stream.device()->pos(), qint64(4));
        QVERIFY(read == before);
    }

    void messagingErrorInfoDebugText()
    {
        // The inner block ends the QDebug, which completes its output to the string; the text is
        // compared only after that.
        QString text;
        {
            QDebug debug(&text);
            debug << errorInfo();
        }
        QCOMPARE(text,
                 QStringLiteral("Message Error info, type: 4, fname: 7, fileId: 6, gchatId: -5, dateTime: Thu Mar 4 "
                                "05:06:07 2021 GMT, errorText: bad %8 block, senderHash: a0b1,senderDevHash: 9, "
                                "senderMessageId: 8 "));
    }

    void nonSecretChatMessageStreamOrder()
    {
        // Each field holds its own number, so the bytes reveal the order: after value1 and data1
        // come flag, data7, value2, then data3, 2, 5, 6 and 4. "0000000137" is length 1 and the
        // character "7". The order does not follow the names and has to stay as it is.
        NonSecretChatMessage message;
        message.value1 = 1;
        message.data1 = "1";
        message.value2 = 2;
        message.data2 = "2";
        message.data3 = "3";
        message.data4 = "4";
        message.data5 = "5";
        message.data6 = "6";
        message.flag = true;
        message.data7 = "7";
        QCOMPARE(written(message),
                 recordHex("0000000000000001"
                           "0000000131"
                           "01"
                           "0000000137"
                           "0000000000000002"
                           "0000000133"
                           "0000000132"
                           "0000000135"
                           "0000000136"
                           "0000000134"));
    }

    void readPointerFromTheWire()
    {
        ReadPointerData pointer;
        // Not part of the 22 bytes read, which hold the chat id, the user hash and the message id.
        // The local chat id keeps this value, the date stays invalid, and the type is FromServer
        // afterwards.
        pointer.localChatId = 0;
        QCOMPARE(readFrom(recordHex("0000000000000010"
                                    "00000002"
                                    "7575"
                                    "0000000000000020"),
                          pointer),
                 QDataStream::Ok);
        QCOMPARE(pointer.chatIdOnServer, 16);
        QCOMPARE(pointer.userHash, QByteArray("uu"));
        QCOMPARE(pointer.lastReadMessageId, 32);
        QCOMPARE(pointer.localChatId, 0);
        QVERIFY(!pointer.messageDateTime.isValid());
        QCOMPARE(pointer.pointerType, ReadPointerData::FromServer);
    }

    void modifiedChatsItemFromTheWire()
    {
        const QByteArray item = recordHex("0000000000000001"
                                          "0000000000000002"
                                          "00000003"
                                          "01"
                                          "00"
                                          "0000000000000004"
                                          "00000001"
                                          "61"
                                          "ffffffff"
                                          "0000000000000005"
                                          "00000002"
                                          "6d64"
                                          "00000000002584e2"
                                          "00000000"
                                          "01"
                                          "01"
                                          "00000001"
                                          "73"
                                          "0000000000000006"
                                          "00000000"
                                          "00000007"
                                          "00000002"
                                          "0000000000000008"
                                          "fffffffffffffff7");
        QList<ModifiedChatsInfoV6Item> items;
        QCOMPARE(readFrom(recordHex("00000001") + item, items), QDataStream::Ok);
        QCOMPARE(items.size(), 1);
        const ModifiedChatsInfoV6Item &read = items.at(0);
        QCOMPARE(read.chatId, 1);
        QCOMPARE(read.value1, 2);
        QCOMPARE(read.count1, 3);
        QVERIFY(read.flag1);
        QVERIFY(!read.flag2);
        QCOMPARE(read.value2, 4);
        QCOMPARE(read.data1, QByteArray("a"));
        QVERIFY(read.data2.isNull());
        QCOMPARE(read.lastMessageId, 5);
        QCOMPARE(read.lastMessageData, QByteArray("md"));
        QCOMPARE(read.lastMessageTime, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(read.lastMessageInline);
        QCOMPARE(read.lastMessageSenderHash, QByteArray("s"));
        QCOMPARE(read.lastMessageSenderMessageId, 6);
        QVERIFY(read.lastMessageFiles.isEmpty());
        // A plain field, not the length of the id list; the list brings its own count of 2 right
        // behind it.
        QCOMPARE(read.count2, 7);
        QCOMPARE(read.ids, (QList<qint64> {8, -9}));

        // An id list claiming more than is left empties the item's list and the answer's.
        QByteArray hostile = recordHex("00000001") + item;
        // The item ends with the id count, 4 bytes, and two ids of 8 bytes each, so the count
        // starts 20 bytes from the end. It must move with any change to the item's last fields.
        hostile.replace(hostile.size() - 20, 4, recordHex("7fffffff"));
        QCOMPARE(readFrom(hostile, items), QDataStream::ReadPastEnd);
        QVERIFY(items.isEmpty());
    }

    void queueRowGoldenBytes() { QCOMPARE(queueItem().toByteArray(), recordHex(kQueueRow)); }

    void queueRowRoundTripWithRowId17()
    {
        const FileForDeviceExInternal2 sent = queueItem();
        const auto read = FileForDeviceExInternal2::fromByteArray(17, recordHex(kQueueRow));
        QVERIFY(read);
        // The row id comes from the argument and not from the bytes, so the caller has to pass the
        // one the row was stored under.
        QCOMPARE(read->rowId, 17);
        // Compares only what the row holds. The sent item has a localValue of 99 and the read one
        // has 0, so the two are not equal in full.
        QVERIFY(read->sameStreamedFields(sent));
        QCOMPARE(read->port, quint16(443));
        QCOMPARE(read->port2, quint16(0x8001));
        QCOMPARE(read->queueValue1, 21);
        QCOMPARE(read->queueValue2, qint16(-2));
        QCOMPARE(read->queueValue3, 23);
        QCOMPARE(read->path, QStringLiteral("/5"));
        QCOMPARE(read->origin, 3);
        QCOMPARE(read->localValue, 0);
    }

    // Whatever the row's damage, an item comes back with what could be read.
    void damagedQueueRow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint32>("origin");
        QTest::addColumn<quint64>("messageId");
        QTest::newRow("empty") << QByteArray() << 0 << quint64(0);
        // The origin is the last field. With two of its four bytes missing it reads as 0, while
        // all before it is kept.
        QTest::newRow("origin cut") << recordHex(kQueueRow).chopped(2) << 0 << quint64(1);
        // The format mark is read but does not decide anything: with 07 in place of 01 the row
        // still decodes to its end.
        QTest::newRow("other mark") << recordHex("07") + recordHex(kQueueRow).mid(1) << 3 << quint64(1);
        // 20 bytes are the mark, two 8-byte numbers and three bytes of the third, so the message
        // id, the first of them, is already whole.
        QTest::newRow("inside the device part") << recordHex(kQueueRow).left(20) << 0 << quint64(1);
    }
    void damagedQueueRow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint32, origin);
        QFETCH(quint64, messageId);
        const auto read = FileForDeviceExInternal2::fromByteArray(5, bytes);
        // The result can be tested like a pointer, and even no bytes at all must yield an item,
        // which still has its row id.
        QVERIFY(read);
        QCOMPARE(read->rowId, 5);
        QCOMPARE(read->origin, origin);
        QCOMPARE(read->messageId, messageId);
    }

    void constructorLeavesTheTrailingFieldsEmpty()
    {
        // The last two arguments are the port and localValue. The members without an argument must
        // start as zero, null or empty, and data17 as null, not merely empty, since the two are
        // written differently.
        const FileForDeviceEx2 file(1, 2, 3, 4, "s", 6, "d", 8, 9, QHostAddress(), 11, 12, 13, "h", 15, -16);
        QCOMPARE(file.port, quint16(15));
        QCOMPARE(file.port2, quint16(0));
        QVERIFY(file.data17.isNull());
        QCOMPARE(file.localValue, -16);
        QVERIFY(file.localList.isEmpty());
    }
};

ZORBEL_TEST(TstProtocolRecords)
#include "tst_protocol_records.moc"
