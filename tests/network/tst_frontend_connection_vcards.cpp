#include "../storages/sqlite_fixture.h"
#include "command_test_fixture.h"
#include "core/utils/settings/setting_names.h"
#include "core/utils/settings/settings.h"
#include "test_registry.h"

#include <QtTest>

namespace {

// Over the most the chunked form carries.
constexpr int kTooLargeBody = FrontendConnection::kMaxChunkedBodySize + 1;

enum VcardsRequest {
    UserVCard,
    UserAvatar,
    SetUserVCard,
    SaveContactVCard,
    ContactVCard,
    ContactAvatar,
    Import,
    VcardsRequestCount
};

const char *const kVcardsSignals[VcardsRequestCount] = {
    "callbackGetUserVCardResult",     "callbackGetUserAvatarResult",   "callbackSetUserVCardV2Result",
    "callbackSaveContactVCardResult", "callbackGetContactVCardResult", "callbackGetContactAvatarResult",
    "callbackImportContactsResult",
};

ImportContactsSessionRequestNetworkData importPart(quint64 opaque)
{
    ImportContactsSessionRequestNetworkData data;
    data.opaque = opaque;
    data.sessionId = 0x0102030405060708;
    data.normalizedPhonesCount = 0x33;
    data.contactsCount = 1;
    data.partsCount = 3;
    data.partNumber = 2;
    data.credentialHashes = {"h"};
    data.credentials = {"c"};
    data.addressBookPhones = {"p"};
    data.names = {"n"};
    return data;
}

void vcardsIssue(FrontendConnection &connection, int request, quint64 opaque)
{
    switch (request) {
    case UserVCard:
        connection.sendGetUserVCardV2(opaque, "lh");
        break;
    case UserAvatar:
        connection.sendGetUserAvatar(opaque, "lh");
        break;
    case SetUserVCard:
        connection.sendSetUserVCardV2(opaque, "v", "a", {});
        break;
    case SaveContactVCard:
        connection.sendSaveContactVCard(opaque, "lh", "v", "a");
        break;
    case ContactVCard:
        connection.sendGetContactVCard(opaque, "lh");
        break;
    case ContactAvatar:
        connection.sendGetContactAvatar(opaque, "lh");
        break;
    default:
        connection.sendImportContacts(importPart(opaque));
        break;
    }
}

// Everything after the opaque and the result of a failure report is empty or 0.
void verifyDefaults(const QList<QVariant> &arguments)
{
    for (int i = 2; i < arguments.size(); ++i)
        QVERIFY2(isEmptyValue(arguments.at(i)), arguments.at(i).typeName());
}

// A chunked request sent whole: the opaque, part -1 and the body as a byte array.
QByteArray vcardsWholeBodyFrame(quint16 code, const QByteArray &body)
{
    return serverFrame(code, streamed(kOpaque, qint8(-1), body));
}

} // namespace

// The published profiles, the contacts' vCards and avatars, and the address-book import.
class TstFrontendConnectionVCards : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("user vCard") << int(UserVCard)
                                    << hex("0b47000e"
                                           "8000000000000005"
                                           "000000026c68");
        QTest::newRow("user avatar") << int(UserAvatar)
                                     << hex("0b49000e"
                                            "8000000000000005"
                                            "000000026c68");
        QTest::newRow("contact vCard") << int(ContactVCard)
                                       << hex("0c05000e"
                                              "8000000000000005"
                                              "000000026c68");
        QTest::newRow("contact avatar") << int(ContactAvatar)
                                        << hex("0c06000e"
                                               "8000000000000005"
                                               "000000026c68");
        QTest::newRow("own vCard, no hashes: ends with a count of 0") << int(SetUserVCard)
                                                                      << vcardsWholeBodyFrame(0x0B48,
                                                                                              hex("0000000176"
                                                                                                  "0000000161"
                                                                                                  "00000000"));
        QTest::newRow("contact's vCard: hash, vCard, avatar") << int(SaveContactVCard)
                                                              << vcardsWholeBodyFrame(0x0C04,
                                                                                      hex("000000026c68"
                                                                                          "0000000176"
                                                                                          "0000000161"));
        // Session, part count, part number, contact count, phone count: not the member order.
        QTest::newRow("import part: the scalars in the server's order") << int(Import)
                                                                        << hex("0a220046"
                                                                               "8000000000000005"
                                                                               "0102030405060708"
                                                                               "03"
                                                                               "02"
                                                                               "0000000000000001"
                                                                               "0000000000000033"
                                                                               "00000001"
                                                                               "0000000168"
                                                                               "00000001"
                                                                               "0000000163"
                                                                               "00000001"
                                                                               "0000000170"
                                                                               "00000001"
                                                                               "000000016e");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        vcardsIssue(*connection_, request, kOpaque);
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QVERIFY(connection_->hasWatchDog(kOpaque));
    }

    // The hashes go as raw bytes after their count, without lengths.
    void ownVCardHashesAreARawRun()
    {
        const QByteArray first(32, '\x01');
        const QByteArray second(32, '\x02');
        connection_->sendSetUserVCardV2(kOpaque, "v", "a", {first, second});
        QCOMPARE(connection_->frames,
                 QList<QByteArray>({vcardsWholeBodyFrame(0x0B48,
                                                         hex("0000000176"
                                                             "0000000161"
                                                             "00000002")
                                                             + first + second)}));
    }

    // A long vCard leaves in pieces under the request's one watchdog.
    void longVCardGoesInPieces()
    {
        connection_->setSendPathProbe({[] { return true; }, [] { return 0; }});
        const QByteArray avatar(70000, 'a');
        connection_->sendSaveContactVCard(kOpaque, "lh", "v", avatar);
        QCOMPARE(connection_->frames.size(), 1);
        QCOMPARE(connection_->queuedPacketCount(), 1);
        connection_->sendNextPacketFromQueue();
        QCOMPARE(connection_->frames.size(), 2);
        QVERIFY(connection_->hasWatchDog(kOpaque));
        QByteArray joined;
        for (const QByteArray &frame : qAsConst(connection_->frames)) {
            QDataStream stream(frame.mid(4));
            quint64 opaque = 0;
            qint8 part = 0;
            QByteArray piece;
            stream >> opaque >> part >> piece;
            QCOMPARE(opaque, kOpaque);
            QCOMPARE(int(part), joined.isEmpty() ? 0 : 127);
            joined += piece;
        }
        QByteArray expected;
        QDataStream writer(&expected, QIODevice::WriteOnly);
        writer << QByteArray("lh") << QByteArray("v") << avatar;
        QCOMPARE(joined, expected);
    }

    void tooLargeBodies_data()
    {
        QTest::addColumn<int>("request");
        QTest::newRow("own vCard") << int(SetUserVCard);
        QTest::newRow("contact's vCard") << int(SaveContactVCard);
    }

    void tooLargeBodies()
    {
        QFETCH(int, request);
        const auto spy = spyOn(connection_.get(), kVcardsSignals[request]);
        const QByteArray vCard(kTooLargeBody, 'v');
        if (request == SetUserVCard)
            connection_->sendSetUserVCardV2(kOpaque, vCard, "a", {});
        else
            connection_->sendSaveContactVCard(kOpaque, "lh", vCard, "a");
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(connection_->queuedPacketCount(), 0);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), ClientResultCode::kBodyTooLarge);
    }

    void refusedAndDuplicateRequests_data()
    {
        QTest::addColumn<int>("request");
        for (int request = 0; request < VcardsRequestCount; ++request)
            QTest::newRow(kVcardsSignals[request]) << request;
    }

    void refusedAndDuplicateRequests()
    {
        QFETCH(int, request);
        const auto spy = refusedThenDuplicate(kVcardsSignals[request],
                                              [&](quint64 opaque) { vcardsIssue(*connection_, request, opaque); });
        if (!spy)
            return;
        for (const QList<QVariant> &arguments : qAsConst(*spy))
            verifyDefaults(arguments);
    }

    // Whole or in parts, a user's vCard reaches the same signal and ends the request.
    void userVCardWholeOrInParts_data()
    {
        QTest::addColumn<bool>("inParts");
        QTest::addColumn<quint64>("result");
        QTest::newRow("whole") << false << quint64(0);
        QTest::newRow("in parts") << true << quint64(0);
        QTest::newRow("whole, none kept") << false << quint64(0x400000020000001CULL);
        QTest::newRow("in parts, none kept") << true << quint64(0x400000020000001CULL);
    }

    void userVCardWholeOrInParts()
    {
        QFETCH(bool, inParts);
        QFETCH(quint64, result);
        const QByteArray vCard = result == 0 ? QByteArray("BEGIN:VCARD ... END:VCARD") : QByteArray();
        QSignalSpy cards(connection_.get(), &FrontendConnectionInterface::callbackGetUserVCardResult);
        connection_->sendGetUserVCardV2(kOpaque, QByteArray(32, 'u'));
        if (inParts) {
            const QByteArray body = streamed(result, vCard);
            receive(0x8B45, chunkPayload(kOpaque, 0, body.left(10)));
            QVERIFY(cards.isEmpty());
            receive(0x8B45, chunkPayload(kOpaque, 127, body.mid(10)));
        } else {
            receive(0x8B47, answerPayload(kOpaque, result, streamed(vCard)));
        }
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(cards.at(0).at(1).value<quint64>(), result);
        QCOMPARE(cards.at(0).at(2).toByteArray(), vCard);
    }

    void answersInParts_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint16>("code");
        QTest::newRow("user avatar") << int(UserAvatar) << quint16(0x8B49);
        QTest::newRow("contact vCard") << int(ContactVCard) << quint16(0x8C05);
        QTest::newRow("contact avatar") << int(ContactAvatar) << quint16(0x8C06);
    }

    // Two parts give one report after the second, from the joined body; a body cut inside its
    // value gives an empty one.
    void answersInParts()
    {
        QFETCH(int, request);
        QFETCH(quint16, code);
        const auto spy = spyOn(connection_.get(), kVcardsSignals[request]);
        const QByteArray image(100, '\x89');
        const QByteArray body = streamed(quint64(0), image);
        vcardsIssue(*connection_, request, kOpaque);
        receive(code, chunkPayload(kOpaque, 0, body.left(50)));
        QVERIFY(spy->isEmpty());
        receive(code, chunkPayload(kOpaque, 127, body.mid(50)));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(spy->at(0).at(2).toByteArray(), image);
        QVERIFY(!connection_->hasWatchDog(kOpaque));

        vcardsIssue(*connection_, request, kOpaque + 1);
        receive(code, chunkPayload(kOpaque + 1, 0xFF, body.chopped(1)));
        QCOMPARE(spy->size(), 2);
        QCOMPARE(spy->at(1).at(2).toByteArray(), QByteArray());
    }

    void writeAnswers_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<quint16>("code");
        QTest::newRow("own vCard") << int(SetUserVCard) << quint16(0x8B48);
        QTest::newRow("contact's vCard") << int(SaveContactVCard) << quint16(0x8C04);
    }

    void writeAnswers()
    {
        QFETCH(int, request);
        QFETCH(quint16, code);
        const auto spy = spyOn(connection_.get(), kVcardsSignals[request]);
        vcardsIssue(*connection_, request, kOpaque);
        receive(code, answerPayload(kOpaque, 0x4000000200000014ULL));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(1).value<quint64>(), 0x4000000200000014ULL);
    }

    void importAnswer_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QVariantList>("expected");
        QTest::newRow("counts of the part")
            << hex("0102030405060708"
                   "02"
                   "0000000000000064"
                   "0000000000000007")
            << QVariantList {qlonglong(0x0102030405060708), QVariant::fromValue(qint8(2)), qlonglong(100),
                             qlonglong(7)};
        QTest::newRow("cut inside the imported count")
            << hex("0102030405060708"
                   "02"
                   "00000000")
            << QVariantList {qlonglong(0x0102030405060708), QVariant::fromValue(qint8(2)), qlonglong(0), qlonglong(0)};
    }

    void importAnswer()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QVariantList, expected);
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackImportContactsResult);
        connection_->sendImportContacts(importPart(kOpaque));
        receive(0x8A22, answerPayload(kOpaque, 0, rest));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(results.at(0).at(2).value<qlonglong>(), expected.at(0).value<qlonglong>());
        QCOMPARE(results.at(0).at(3).value<qint8>(), expected.at(1).value<qint8>());
        QCOMPARE(results.at(0).at(4).value<qlonglong>(), expected.at(2).value<qlonglong>());
        QCOMPARE(results.at(0).at(5).value<qlonglong>(), expected.at(3).value<qlonglong>());
    }

    // An opaque of 0 is replaced; the frame and the report carry the new one.
    void importPartWithoutOpaque()
    {
        QSignalSpy results(connection_.get(), &FrontendConnectionInterface::callbackImportContactsResult);
        FrontendConnection::getVcardTimeout = 20;
        connection_->sendImportContacts(importPart(0));
        QCOMPARE(connection_->frames.size(), 1);
        QDataStream frame(connection_->frames.at(0).mid(4));
        quint64 opaque = 0;
        qint64 sessionId = 0;
        frame >> opaque >> sessionId;
        QVERIFY(opaque != 0);
        QCOMPARE(sessionId, qint64(0x0102030405060708));
        QVERIFY(connection_->hasWatchDog(opaque));
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), opaque);
        QCOMPARE(results.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        verifyDefaults(results.at(0));
    }

    // The reads and the import follow the vCard read setting; the two writes keep their 20 s
    // whatever either setting says.
    void writeTimeoutIgnoresTheSettings()
    {
        SqliteFixture fixture;
        auto settings = std::make_shared<zorbel::settings::Settings>(
            nullptr, fixture.directory() + QStringLiteral("/settings.json"), fixture.database());
        QVERIFY(settings->initialize());
        QVERIFY(settings->setValue(QString::fromLatin1(zorbel::setting_names::kCommandTimeout), 15));
        QVERIFY(settings->setValue(QString::fromLatin1(zorbel::setting_names::kCommandGetVcardTimeout), 15));
        connection_ = std::make_unique<FrontendConnectionProbe>(settings);
        QVERIFY(connection_->doInitialize());
        FrontendConnection::Timings timings;
        timings.foregroundReconnectMs = timings.backgroundReconnectMs = 3600000;
        connection_->setTimings(timings);
        connection_->storeClientState(State::StateOnline);
        QCOMPARE(FrontendConnection::setVcardTimeout, 20000);

        QSignalSpy reads(connection_.get(), &FrontendConnectionInterface::callbackGetContactVCardResult);
        QSignalSpy imports(connection_.get(), &FrontendConnectionInterface::callbackImportContactsResult);
        QSignalSpy own(connection_.get(), &FrontendConnectionInterface::callbackSetUserVCardV2Result);
        QSignalSpy saved(connection_.get(), &FrontendConnectionInterface::callbackSaveContactVCardResult);
        connection_->sendGetContactVCard(1, "lh");
        connection_->sendImportContacts(importPart(2));
        connection_->sendSetUserVCardV2(3, "v", "a", {});
        connection_->sendSaveContactVCard(4, "lh", "v", "a");
        QTRY_COMPARE(reads.size(), 1);
        QTRY_COMPARE(imports.size(), 1);
        QCOMPARE(reads.at(0).at(1).value<quint64>(), ClientResultCode::kTimedOut);
        runEventsFor(100);
        QVERIFY(own.isEmpty());
        QVERIFY(saved.isEmpty());
        QVERIFY(connection_->hasWatchDog(3));
        QVERIFY(connection_->hasWatchDog(4));
        connection_->doDeinitialize();
        connection_.reset();
    }
};

ZORBEL_TEST(TstFrontendConnectionVCards)
#include "tst_frontend_connection_vcards.moc"
