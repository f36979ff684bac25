/*
 * Checks which stored key set the accounts model hands out for signing in and for decrypting, and
 * how a certificate sign-in moves the stored states on. A test seeds sets through the fixture,
 * makes the model over them and compares its answers with the pairs that seeding returned. The
 * sign-in tests then drive the fake connection and read the outcome from signals, recorded calls
 * and storage. Seeding has to come before the model is made, and the spies before the sign-in
 * starts.
 */
#include "sign_in_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using CoreApi::CertificateState;

class TstKeySelection : public QObject
{
    Q_OBJECT

    std::unique_ptr<SignInModelFixture> world_;

    // The model signed in by certificate through the fake connection.
    void signInByCertificate()
    {
        // The online state is reported after the model has asked to connect, so the model is
        // already waiting for it.
        world_->model->processAutologin();
        QVERIFY(world_->fake->waitForCall(QStringLiteral("connectToServer")));
        world_->fake->setConnectionState(FrontendConnectionInterface::ConnectionOnline, true);
    }

private slots:
    void init()
    {
        // A new world for each test keeps stored sets and recorded calls from reaching the next
        // one.
        world_ = std::make_unique<SignInModelFixture>();
        QVERIFY(world_->isReady());
    }

    void cleanup() { world_.reset(); }

    // The model is made without seeding an account, and each getter has to answer with an empty
    // value.
    void noAccountHasNoKeys()
    {
        QVERIFY(world_->makeModel());
        QVERIFY(world_->model->certificate().isEmpty());
        QVERIFY(world_->model->privateKey().isEmpty());
        QVERIFY(world_->model->messageDecryptionKey().isEmpty());
        QVERIFY(world_->model->privateKeys().isEmpty());
        QVERIFY(world_->model->messageKeySubjectKeyIds().isEmpty());
    }

    // Signing in takes the newest login set (New before Current); decrypting takes the set the
    // server has confirmed (Current before New). Expired sets are never chosen.
    void keysAreChosenByState_data()
    {
        // The states are listed in seeding order. The two numbers are indexes into that list, with
        // -1 where no set may be chosen.
        QTest::addColumn<QList<CertificateState>>("states");
        QTest::addColumn<int>("login");
        QTest::addColumn<int>("decryption");
        QTest::newRow("current only") << QList<CertificateState>({CertificateState::Current}) << 0 << 0;
        QTest::newRow("new only") << QList<CertificateState>({CertificateState::New}) << 0 << 0;
        QTest::newRow("current, then new")
            << QList<CertificateState>({CertificateState::Current, CertificateState::New}) << 1 << 0;
        // Login takes New at index 2 and decryption takes Current at index 1, so one account uses
        // two sets at once.
        QTest::newRow("expired, current, new")
            << QList<CertificateState>({CertificateState::Expired, CertificateState::Current, CertificateState::New})
            << 2 << 1;
        // Expired sets stand on both sides of index 1, so picking simply the first or the last set
        // would fail here.
        QTest::newRow("current among expired") << QList<CertificateState>(
            {CertificateState::Expired, CertificateState::Current, CertificateState::Expired})
                                               << 1 << 1;
        QTest::newRow("expired only") << QList<CertificateState>({CertificateState::Expired, CertificateState::Expired})
                                      << -1 << -1;
    }

    void keysAreChosenByState()
    {
        QFETCH(QList<CertificateState>, states);
        QFETCH(int, login);
        QFETCH(int, decryption);
        // One date 100 days ahead is given for the whole list, so the choice has to follow the
        // stored state and not the date.
        const auto sets = world_->seedAccount(states, QDateTime::currentDateTimeUtc().addDays(100));
        QVERIFY(world_->makeModel());
        AccountsModel &model = *world_->model;

        // In each seeded entry, first is the login pair and second the message pair. For "current,
        // then new" the certificate comes from sets.at(1).first and the decryption key from
        // sets.at(0).second.
        QCOMPARE(model.certificate(), login < 0 ? QByteArray() : sets.at(login).first.certificate);
        QCOMPARE(model.privateKey(), login < 0 ? QByteArray() : sets.at(login).first.privateKey);
        QCOMPARE(model.messageDecryptionKey(), decryption < 0 ? QByteArray() : sets.at(decryption).second.privateKey);
        // Asked again, from the cache: the same.
        QCOMPARE(model.certificate(), login < 0 ? QByteArray() : sets.at(login).first.certificate);

        // Every set is listed, expired ones too: old messages still name their keys.
        QCOMPARE(model.privateKeys().size(), states.size());
        QList<QByteArray> expectedIds;
        for (const auto &set : sets)
            expectedIds << set.second.subjectKeyId;
        // The order of the ids is not promised, so both lists are sorted before they are compared.
        QList<QByteArray> ids = model.messageKeySubjectKeyIds();
        std::sort(ids.begin(), ids.end());
        std::sort(expectedIds.begin(), expectedIds.end());
        QCOMPARE(ids, expectedIds);
        // Equal lists could both hold an empty id, which would match no message.
        QVERIFY(!ids.contains(QByteArray()));
    }

    // The first successful certificate sign-in confirms the New set and retires the one it
    // replaces, in one transaction and with one signal.
    void signInConfirmsTheNewSet()
    {
        const auto sets
            = world_->seedAccount({CertificateState::Expired, CertificateState::Current, CertificateState::New},
                                  QDateTime::currentDateTimeUtc().addDays(100));
        QVERIFY(world_->makeModel());
        QSignalSpy updated(world_->model.get(), &AccountsModelInterface::callbackCertificatesUpdated);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        signInByCertificate();
        // The sign-in used the newest login pair.
        const QVariantList prepared = world_->lastCall(QStringLiteral("prepareForCertLogin"));
        // Argument 4 is the account name and 6 the login certificate. value() gives an empty
        // variant past the end, so a shorter call fails the comparison.
        QCOMPARE(prepared.value(4).toByteArray(), QByteArrayLiteral("alice"));
        QCOMPARE(prepared.value(6).toByteArray(), sets.at(2).first.certificate);

        // Waiting stops here: once the result is in, the update signal and the new states must
        // already be there.
        QTRY_COMPARE(signedIn.size(), 1);
        QCOMPARE(signedIn.at(0).at(0).value<CoreApi::SignInResult>(), CoreApi::SignInResult::Ok);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(
            world_->storedStates(),
            QList<CertificateState>({CertificateState::Expired, CertificateState::Expired, CertificateState::Current}));
    }

    // With Current alone there is nothing to confirm, so a successful sign-in leaves storage
    // untouched and signals no update.
    void confirmedSetStaysAsItIs()
    {
        world_->seedAccount({CertificateState::Current}, QDateTime::currentDateTimeUtc().addDays(100));
        QVERIFY(world_->makeModel());
        QSignalSpy updated(world_->model.get(), &AccountsModelInterface::callbackCertificatesUpdated);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        signInByCertificate();
        QTRY_COMPARE(signedIn.size(), 1);
        QCOMPARE(updated.size(), 0);
        QCOMPARE(world_->storedStates(), QList<CertificateState>({CertificateState::Current}));
    }
};

ZORBEL_TEST(TstKeySelection)
#include "tst_key_selection.moc"
