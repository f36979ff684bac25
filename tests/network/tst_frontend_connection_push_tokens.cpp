#include "command_test_fixture.h"
#include "test_registry.h"

#include <QtTest>

namespace {

constexpr qint64 kSalt = 0x0102030405060708LL;

// As the service layer names the type in its calls by name.
using EPushTokenType = FrontendConnectionInterface::EPushTokenType;

} // namespace

class TstFrontendConnectionPushTokens : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void typedTokenPayload()
    {
        const QByteArray token(32, '\xA7');
        connection_->sendSaveDeviceTokenV2(kOpaque, FrontendConnectionInterface::PushTokenHuawei, token, kSalt);
        QCOMPARE(connection_->frames.size(), 1);
        const QByteArray expectedPayload
            = hex("8000000000000005") + hex("04") + hex("00000020") + token + hex("0102030405060708");
        QCOMPARE(connection_->frames.at(0), hex("0b5b0035") + expectedPayload);
    }

    // The byte goes as the caller gives it, whatever value it names.
    void typedTokenByteIsWrittenAsGiven()
    {
        connection_->sendSaveDeviceTokenV2(kOpaque, FrontendConnectionInterface::EPushTokenType(-3), "t", 0);
        QCOMPARE(connection_->frames.value(0).mid(12, 1), hex("fd"));
    }

    void voipTokenPayload()
    {
        connection_->sendSaveAppleVoipToken(kOpaque, "voip", kSalt);
        QCOMPARE(connection_->frames,
                 QList<QByteArray>({serverFrame(0x090F, streamed(kOpaque, QByteArray("voip"), kSalt))}));
    }

    void answerEndsTheWatchDog_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("VoIP token") << false;
        QTest::newRow("typed token") << true;
    }

    // Refused unless online, refused under a waiting opaque; the answer ends the watchdog, so no
    // time-out follows the server's result.
    void answerEndsTheWatchDog()
    {
        QFETCH(bool, typed);
        FrontendConnection::commandTimeout = 20;
        const QByteArray signal = typed ? "callbackSaveTokenV2Result" : "callbackSaveAppleVoipTokenResult";
        const auto spy = refusedThenDuplicate(signal, [&](quint64 opaque) {
            if (typed)
                connection_->sendSaveDeviceTokenV2(opaque, FrontendConnectionInterface::PushTokenVoip, "t", kSalt);
            else
                connection_->sendSaveAppleVoipToken(opaque, "t", kSalt);
        });
        QVERIFY(spy);
        receive(typed ? 0x8B5B : 0x890F, answerPayload(kOpaque, 0x4000000000000005ULL));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        runEventsFor(60);
        QCOMPARE(spy->size(), 3);
        QCOMPARE(spy->at(2).at(1).value<quint64>(), 0x4000000000000005ULL);
    }

    // The service layer calls the slots by name.
    void slotsAreReachedByName()
    {
        QVERIFY(QMetaObject::invokeMethod(connection_.get(), "sendSaveDeviceTokenV2", Qt::DirectConnection,
                                          Q_ARG(quint64, kOpaque),
                                          Q_ARG(EPushTokenType, FrontendConnectionInterface::PushTokenHuawei),
                                          Q_ARG(QByteArray, "t"), Q_ARG(qint64, kSalt)));
        QVERIFY(QMetaObject::invokeMethod(connection_.get(), "sendSaveAppleVoipToken", Qt::QueuedConnection,
                                          Q_ARG(quint64, kOpaque + 1), Q_ARG(QByteArray, "v"), Q_ARG(qint64, kSalt)));
        QTRY_COMPARE(connection_->frames.size(), 2);
        QCOMPARE(connection_->frames.at(0).mid(12, 1), hex("04"));
    }
};

ZORBEL_TEST(TstFrontendConnectionPushTokens)
#include "tst_frontend_connection_push_tokens.moc"
