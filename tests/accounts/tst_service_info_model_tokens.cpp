#include "service_info_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::PushTokenType;

namespace {

QString toUpload(PushTokenType type)
{
    return ServiceInfoModel::tokenToUploadKey(type);
}

QString uploaded(PushTokenType type)
{
    return ServiceInfoModel::alreadyUploadedTokenKey(type);
}

} // namespace

// Push tokens are kept in the unencrypted settings until the server has accepted them.
class TstServiceInfoModelTokens : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceInfoModelFixture> fixture_;

    ServiceInfoModelFixture &f() { return *fixture_; }

    QList<PushTokenType> sentTypes() const
    {
        QList<PushTokenType> types;
        for (const auto &request : fixture_->api->tokenRequests)
            types << request.type;
        return types;
    }

private slots:
    void init()
    {
        fixture_ = std::make_unique<ServiceInfoModelFixture>();
        QVERIFY(f().start());
    }

    void cleanup() { fixture_.reset(); }

    void keyNames()
    {
        QCOMPARE(toUpload(PushTokenType::Huawei), QStringLiteral("TokenToUpload2"));
        QCOMPARE(uploaded(PushTokenType::Default), QStringLiteral("AlreadyUploadedToken0"));
    }

    void registering_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("uploadedBefore");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<PushTokenType>("type");
        QTest::addColumn<QString>("storedToUpload");
        QTest::addColumn<bool>("sent");

        QTest::newRow("offline, new") << false << QString() << QByteArray("tok-a") << PushTokenType::Default
                                      << QStringLiteral("tok-a") << false;
        QTest::newRow("online, new") << true << QString() << QByteArray("tok-a") << PushTokenType::Huawei
                                     << QStringLiteral("tok-a") << true;
        QTest::newRow("online, replacing an uploaded one") << true << QStringLiteral("tok-old") << QByteArray("tok-a")
                                                           << PushTokenType::Voip << QStringLiteral("tok-a") << true;
        QTest::newRow("online, already uploaded")
            << true << QStringLiteral("tok-a") << QByteArray("tok-a") << PushTokenType::Default << QString() << true;
        QTest::newRow("offline, already uploaded")
            << false << QStringLiteral("tok-a") << QByteArray("tok-a") << PushTokenType::Huawei << QString() << false;
        QTest::newRow("text ends at a zero byte") << true << QString() << QByteArray("tok\0tail", 8)
                                                  << PushTokenType::Default << QStringLiteral("tok") << true;
        QTest::newRow("uploaded compared case-sensitively")
            << false << QStringLiteral("TOK-A") << QByteArray("tok-a") << PushTokenType::Default
            << QStringLiteral("tok-a") << false;
    }

    void registering()
    {
        QFETCH(bool, online);
        QFETCH(QString, uploadedBefore);
        QFETCH(QByteArray, token);
        QFETCH(PushTokenType, type);
        QFETCH(QString, storedToUpload);
        QFETCH(bool, sent);

        if (!uploadedBefore.isEmpty())
            QVERIFY(f().settings->setValue(uploaded(type), uploadedBefore));
        QVERIFY(f().makeModel());
        f().states->setOnlineState(online);

        f().model->requestSaveTokenV2(token, type);

        QCOMPARE(f().setting(toUpload(type)), storedToUpload);
        QCOMPARE(f().api->tokenRequests.size(), sent ? 1 : 0);
        if (sent) {
            // The bytes go out as given, zero byte and all.
            QCOMPARE(f().api->tokenRequests[0].token, token);
            QCOMPARE(f().api->tokenRequests[0].type, type);
            QCOMPARE(f().api->tokenRequests[0].value, qint64(0));
        }
    }

    void answers_data()
    {
        QTest::addColumn<quint64>("opaque");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<QString>("toUploadAfter");
        QTest::addColumn<QString>("uploadedAfter");

        QTest::newRow("accepted") << quint64(100) << quint64(0) << QString() << QStringLiteral("tok-a");
        QTest::newRow("refused") << quint64(100) << quint64(0x4000000200000001) << QStringLiteral("tok-a")
                                 << QStringLiteral("tok-old");
        QTest::newRow("not signed in") << quint64(100) << quint64(0x4000001000000011) << QStringLiteral("tok-a")
                                       << QStringLiteral("tok-old");
        QTest::newRow("unknown id") << quint64(7) << quint64(0) << QStringLiteral("tok-a") << QStringLiteral("tok-old");
    }

    void answers()
    {
        QFETCH(quint64, opaque);
        QFETCH(quint64, result);
        QFETCH(QString, toUploadAfter);
        QFETCH(QString, uploadedAfter);

        QVERIFY(f().settings->setValue(uploaded(PushTokenType::Huawei), QStringLiteral("tok-old")));
        QVERIFY(f().makeModel());
        f().states->setOnlineState(true);
        f().model->requestSaveTokenV2("tok-a", PushTokenType::Huawei);
        QCOMPARE(f().api->tokenRequests.size(), 1);

        emit f().api->callbackSaveTokenV2Result(opaque, result);

        QCOMPARE(f().setting(toUpload(PushTokenType::Huawei)), toUploadAfter);
        QCOMPARE(f().setting(uploaded(PushTokenType::Huawei)), uploadedAfter);
    }

    // Offline tokens of the kinds that are re-sent go out at the next sign-in, Default first.
    void sentWhenOnline()
    {
        QVERIFY(f().makeModel());
        f().model->requestSaveTokenV2("tok-h", PushTokenType::Huawei);
        f().model->requestSaveTokenV2("tok-v", PushTokenType::Voip);
        f().model->requestSaveTokenV2("tok-d", PushTokenType::Default);
        QVERIFY(f().api->tokenRequests.isEmpty());

        f().states->setOnlineState(true);

        QCOMPARE(sentTypes(), (QList<PushTokenType> {PushTokenType::Default, PushTokenType::Huawei}));
        QCOMPARE(f().api->tokenRequests[0].token, QByteArray("tok-d"));
        QCOMPARE(f().api->tokenRequests[1].token, QByteArray("tok-h"));

        // Another change of state that leaves the Online bit alone sends nothing.
        f().states->setSendingMessagesState(true);
        QCOMPARE(f().api->tokenRequests.size(), 2);

        // Accepted: stored as uploaded, and nothing is left to send at the next sign-in.
        emit f().api->callbackSaveTokenV2Result(f().api->tokenRequests[0].opaque, 0);
        emit f().api->callbackSaveTokenV2Result(f().api->tokenRequests[1].opaque, 0);
        QCOMPARE(f().setting(uploaded(PushTokenType::Huawei)), QStringLiteral("tok-h"));
        f().states->setOnlineState(false);
        f().states->setOnlineState(true);
        QCOMPARE(f().api->tokenRequests.size(), 2);
    }

    // A refusal that answers the last upload ends the retries until the next start.
    void refusedTokenWaitsForTheNextStart()
    {
        QVERIFY(f().makeModel());
        f().model->requestSaveTokenV2("tok-d", PushTokenType::Default);
        f().states->setOnlineState(true);
        QCOMPARE(f().api->tokenRequests.size(), 1);
        emit f().api->callbackSaveTokenV2Result(f().api->tokenRequests[0].opaque, 0x4000000200000001);

        f().states->setOnlineState(false);
        f().states->setOnlineState(true);
        QCOMPARE(f().api->tokenRequests.size(), 1);
        QCOMPARE(f().setting(toUpload(PushTokenType::Default)), QStringLiteral("tok-d"));
    }

    // The next start re-arms the upload from what the unencrypted settings kept, for Default and
    // Huawei only.
    void restartRearms()
    {
        QVERIFY(f().makeModel());
        f().model->requestSaveTokenV2("tok-h", PushTokenType::Huawei);
        f().model->requestSaveTokenV2("tok-v", PushTokenType::Voip);
        f().model.reset();
        f().settings.reset();
        f().unencryptedDatabase.reopen();
        QVERIFY(f().openSettings());

        QVERIFY(f().makeModel());
        f().states->setOnlineState(true);

        QCOMPARE(sentTypes(), QList<PushTokenType> {PushTokenType::Huawei});
        QCOMPARE(f().api->tokenRequests[0].token, QByteArray("tok-h"));
    }

    void voipOnlyIsNotRearmed()
    {
        QVERIFY(f().settings->setValue(toUpload(PushTokenType::Voip), QStringLiteral("tok-v")));
        QVERIFY(f().makeModel());
        f().states->setOnlineState(true);
        QVERIFY(f().api->tokenRequests.isEmpty());
    }
};

ZORBEL_TEST(TstServiceInfoModelTokens)
#include "tst_service_info_model_tokens.moc"
