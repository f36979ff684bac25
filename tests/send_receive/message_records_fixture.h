#pragma once

#include "core/api/messages/messagesendreceiverstructsV2.h"

#include <QFile>
#include <QTest>

// The records that data/make_record_fixtures.py writes, built here field by field.
namespace messagerecordsfixture {

inline QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/send_receive/data/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s: run tests/send_receive/data/make_record_fixtures.py", name);
    return file.readAll();
}

inline CoreApi::ApiV2::PendingUpload sampleUpload()
{
    CoreApi::ApiV2::PendingUpload upload;
    auto &a = upload.attributes;
    a.fileName = "photo.jpg";
    a.mimeType = "image/jpeg";
    a.senderDisplayName = "Ann";
    a.thumbnail = "\x89PNG";
    a.content = "hello";
    a.messageAttributes = 0x10;
    a.chatId = 0;
    a.senderMessageId = 987654321012;
    a.localChatId = 42;
    a.previewId = "17";
    a.previewData = QByteArray("\x00\x01pv", 4);
    a.secretChat = true;
    a.previewUrl = "https://example.org/a";
    a.isGroupChat = false;
    auto &d = upload.destination;
    d.senderHash = "me-hash";
    d.receivers = {"peer-hash"};
    d.targetDeviceId = 7;
    d.destinationData = "dd";
    d.noPush = true;
    upload.filePath = QStringLiteral("/c/photo.jpg");
    upload.blocksPath = QStringLiteral("/up/987654321012/0");
    upload.headerHash = QByteArray(32, '\x11');
    upload.encryptedSize = 1040;
    upload.sourceSize = 1024;
    upload.blocksCount = 3;
    upload.uploadedBytes = 512;
    upload.fileHash = QByteArray(32, '\x22');
    upload.editedServerMessageId = 55;
    upload.priority = true;
    upload.messageFilesSize = 4096;
    upload.messageFilesSent = 1024;
    upload.mentionList = {"m1", "m2"};
    upload.firstRowId = 21;
    return upload;
}

inline CoreApi::ApiV2::FileForDeviceExInternal2 sampleItem()
{
    CoreApi::ApiV2::FileForDeviceExInternal2 item;
    item.serverMessageId = 9001;
    item.chatId = -5;
    item.downloadId = 77;
    item.fileSize = 123456;
    item.opaqueBytes1 = "op1";
    item.opaqueInt1 = -2;
    item.senderHash = "sender-hash";
    item.senderDevHash = 31;
    item.senderMessageId = 987654321012;
    item.storageAddr = QHostAddress(QStringLiteral("10.1.2.3"));
    item.storageDevId = 64;
    item.opaqueInt2 = 3;
    item.opaqueInt3 = -4;
    item.headerHash = QByteArray(32, '\x33');
    item.partNumber = 2;
    item.opaqueShort = -7;
    item.rowFlags = 0x5a;
    item.partCount = 4;
    item.retryCount = 2;
    item.blockDir = QStringLiteral("/dl/77");
    item.origin = 3;
    item.fullMessage = true;
    item.resizeNumber = 2;
    item.downloadUrl = QStringLiteral("https://files.example.org/1");
    item.files = {{"https://files.example.org/1", 100}, {"https://files.example.org/2", 200}};
    item.extraText1 = QStringLiteral("chat/sub");
    item.extraText2 = QStringLiteral("name.jpg");
    item.messageTime = QDateTime(QDate(2026, 12, 17), QTime(9, 30, 0, 250), Qt::UTC);
    return item;
}

// The part every download row carries.
inline void compareDeviceFile(const CoreApi::ApiV2::FileForDeviceEx2 &read,
                              const CoreApi::ApiV2::FileForDeviceEx2 &expected)
{
    QCOMPARE(read.serverMessageId, expected.serverMessageId);
    QCOMPARE(read.chatId, expected.chatId);
    QCOMPARE(read.downloadId, expected.downloadId);
    QCOMPARE(read.fileSize, expected.fileSize);
    QCOMPARE(read.opaqueBytes1, expected.opaqueBytes1);
    QCOMPARE(read.opaqueInt1, expected.opaqueInt1);
    QCOMPARE(read.senderHash, expected.senderHash);
    QCOMPARE(read.senderDevHash, expected.senderDevHash);
    QCOMPARE(read.senderMessageId, expected.senderMessageId);
    QCOMPARE(read.storageAddr, expected.storageAddr);
    QCOMPARE(read.storageDevId, expected.storageDevId);
    QCOMPARE(read.opaqueInt2, expected.opaqueInt2);
    QCOMPARE(read.opaqueInt3, expected.opaqueInt3);
    QCOMPARE(read.headerHash, expected.headerHash);
    QCOMPARE(read.partNumber, expected.partNumber);
    QCOMPARE(read.opaqueShort, expected.opaqueShort);
    QCOMPARE(read.clearBody, expected.clearBody);
    QVERIFY(read.clearBody.isNull() == expected.clearBody.isNull());
}

} // namespace messagerecordsfixture
