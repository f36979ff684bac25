#include "command_test_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The report document out of the one frame a small report makes: opaque, part 0xFF, the chunk,
// and in the chunk the document's length and the document.
QByteArray documentOfFrame(const QByteArray &frame)
{
    const auto stream = payloadStream(frame.mid(4));
    quint64 opaque = 0;
    quint8 part = 0;
    QByteArray chunk;
    *stream >> opaque >> part >> chunk;
    if (frame.left(2) != hex("0a14") || opaque != kOpaque || part != 0xFF || !stream->atEnd())
        return {};
    const auto inner = payloadStream(chunk);
    QByteArray document;
    *inner >> document;
    return inner->atEnd() ? document : QByteArray();
}

MessagingErrorInfo emptyDownloadReport()
{
    MessagingErrorInfo info;
    info.type = MessagingErrorInfo::DownloadError;
    info.dateTime = QDateTime();
    return info;
}

} // namespace

class TstFrontendConnectionErrorReport : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void typeNames_data()
    {
        QTest::addColumn<qint32>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << qint32(0) << QStringLiteral("EncryptionError");
        QTest::newRow("download") << qint32(4) << QStringLiteral("DownloadError");
        QTest::newRow("last") << qint32(10) << QStringLiteral("ContactsImportError");
        QTest::newRow("one past the list")
            << qint32(11) << QString::fromLatin1(MessagingErrorInfo::kUnknownErrorTypeName);
        QTest::newRow("negative, from a stored report")
            << qint32(-1) << QString::fromLatin1(MessagingErrorInfo::kUnknownErrorTypeName);
    }

    void typeNames()
    {
        QFETCH(qint32, type);
        QFETCH(QString, name);
        QCOMPARE(MessagingErrorInfo::errorTypeToString(MessagingErrorInfo::ErrorType(type)), name);
    }

    // Every key in every report, in ascending order, the strings empty where the record has none.
    void emptyReportHoldsEveryKey()
    {
        connection_->sendMessagingErrorInfo(kOpaque, emptyDownloadReport());
        QCOMPARE(connection_->frames.size(), 1);
        const QByteArray document = documentOfFrame(connection_->frames.at(0));
        QCOMPARE(document,
                 QByteArray("{\"message\":{\"architecture\":\"\",\"blockIndex\":0,\"dateTime\":\"\","
                            "\"debugDataJson\":\"\",\"devId\":0,\"devName\":\"\",\"errorInfoVersion\":2,"
                            "\"errorText\":\"\",\"fileId\":0,\"fname\":0,\"gchatId\":0,\"login\":\"\","
                            "\"platform\":\"\",\"recieverHash\":\"\",\"senderDevHash\":0,\"senderHash\":\"\","
                            "\"senderMessageId\":0,\"type\":\"DownloadError\"}}\n"));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    void reportFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("block index") << QStringLiteral("blockIndex") << QJsonValue(300);
        QTest::newRow("sender hash in lower-case hex")
            << QStringLiteral("senderHash") << QJsonValue(QStringLiteral("ab01"));
        QTest::newRow("receiver hash") << QStringLiteral("recieverHash") << QJsonValue(QStringLiteral("00ff"));
        QTest::newRow("unsigned 64 bits go signed") << QStringLiteral("fileId") << QJsonValue(qint64(-2));
        QTest::newRow("debug data stays a string")
            << QStringLiteral("debugDataJson") << QJsonValue(QStringLiteral("{\"a\":1}"));
        QTest::newRow("version") << QStringLiteral("errorInfoVersion") << QJsonValue(2);
        QTest::newRow("text date") << QStringLiteral("dateTime")
                                   << QJsonValue(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toString(Qt::TextDate));
    }

    void reportFields()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        MessagingErrorInfo info = emptyDownloadReport();
        info.blockIndex = 300;
        info.senderHash = hex("ab01");
        info.recieverHash = hex("00ff");
        info.fileId = 0xFFFFFFFFFFFFFFFEULL;
        info.debugDataJson = QStringLiteral("{\"a\":1}");
        info.dateTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        connection_->sendMessagingErrorInfo(kOpaque, info);
        const QByteArray document = documentOfFrame(connection_->frames.value(0));
        QVERIFY(document.endsWith('\n'));
        const QJsonObject message
            = QJsonDocument::fromJson(document).object().value(QStringLiteral("message")).toObject();
        QCOMPARE(message.size(), 18);
        QCOMPARE(message.value(key), value);
    }

    void answerEndsTheWatchDog()
    {
        const auto spy = refusedThenDuplicate("callbackSendMessagingErrorInfoResult", [this](quint64 opaque) {
            connection_->sendMessagingErrorInfo(opaque, emptyDownloadReport());
        });
        QVERIFY(spy);
        receive(0x8A14, answerPayload(kOpaque, 0));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 3);
        QCOMPARE(spy->at(2), QVariantList({QVariant::fromValue(kOpaque), QVariant::fromValue(0ULL)}));
    }

    void aReportTooLargeForThePiecesIsRefused()
    {
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackSendMessagingErrorInfoResult);
        MessagingErrorInfo info = emptyDownloadReport();
        info.errorText = QString(FrontendConnection::kMaxChunkedBodySize, QLatin1Char('e'));
        connection_->sendMessagingErrorInfo(kOpaque, info);
        QVERIFY(connection_->frames.isEmpty());
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kBodyTooLarge);
    }
};

ZORBEL_TEST(TstFrontendConnectionErrorReport)
#include "tst_frontend_connection_error_report.moc"
