#include "fake_frontend_connection.h"
#include "test_registry.h"

#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using MemberPairs = QList<QPair<QByteArray, QByteArray>>;

// The component tests read the fake's log as the truth about what a component sent; these check the
// log itself: one entry a call, the arguments as sent, on the fake's thread.
class TstFakeFrontendConnection : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeFrontendConnection> fake_;

private slots:
    void init() { fake_ = std::make_shared<FakeFrontendConnection>(); }
    void cleanup() { fake_.reset(); }

    void livesOnItsOwnThread()
    {
        QVERIFY(fake_->thread() != QThread::currentThread());
        QVERIFY(fake_->thread()->isRunning());
        QVERIFY(fake_->setInitialized(true));
        QVERIFY(fake_->isInitialized());
        fake_->setInitializeResult(false);
        QVERIFY(fake_->setInitialized(false));
        QVERIFY(!fake_->initialize());
    }

    void queuedCallByNameIsRecordedOnceWithItsArguments()
    {
        QVERIFY(QMetaObject::invokeMethod(fake_.get(), "sendUpdateGroupName", Qt::QueuedConnection, Q_ARG(quint64, 7),
                                          Q_ARG(qint64, -42), Q_ARG(QByteArray, "name")));
        QVERIFY(fake_->waitForCall(QStringLiteral("sendUpdateGroupName")));
        // A second delivery would have come with the first; the fake's thread has nothing left queued.
        QVERIFY(QMetaObject::invokeMethod(
            fake_.get(), [] {}, Qt::BlockingQueuedConnection));

        const QList<FakeFrontendConnection::Call> calls = fake_->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.at(0).name, QStringLiteral("sendUpdateGroupName"));
        QVERIFY(calls.at(0).onOwnThread);
        const QVariantList arguments = calls.at(0).arguments;
        QCOMPARE(arguments.size(), 3);
        QCOMPARE(arguments.at(0).userType(), qMetaTypeId<quint64>());
        QCOMPARE(arguments.at(0).value<quint64>(), quint64(7));
        QCOMPARE(arguments.at(1).userType(), qMetaTypeId<qint64>());
        QCOMPARE(arguments.at(1).value<qint64>(), qint64(-42));
        QCOMPARE(arguments.at(2).toByteArray(), QByteArray("name"));
    }

    void recordsRecordArgumentsAndKeepsTheOrder()
    {
        const MemberPairs added {{"a", "first"}, {"b", "second"}};
        const QList<QByteArray> removed {"c"};
        auto fake = fake_;
        QMetaObject::invokeMethod(fake.get(), [fake, added, removed] {
            fake->sendUpdateGroupChatMembers(1, 2, added, removed);
            fake->sendChangeCaptcha();
            fake->sendUpdateGroupChatMembers(3, 4, {}, {});
        });
        QVERIFY(fake_->waitForCall(QStringLiteral("sendUpdateGroupChatMembers"), 2));

        QCOMPARE(fake_->callNames(),
                 QStringList({QStringLiteral("sendUpdateGroupChatMembers"), QStringLiteral("sendChangeCaptcha"),
                              QStringLiteral("sendUpdateGroupChatMembers")}));
        const QVariantList first = fake_->callsNamed(QStringLiteral("sendUpdateGroupChatMembers")).at(0);
        QCOMPARE(first.at(2).value<MemberPairs>(), added);
        QCOMPARE(first.at(3).value<QList<QByteArray>>(), removed);
        QCOMPARE(fake_->lastCall(QStringLiteral("sendUpdateGroupChatMembers")).at(0).value<quint64>(), quint64(3));
        QCOMPARE(fake_->lastCall(QStringLiteral("sendChangeCaptcha")).at(0).value<quint64>(), quint64(0));
        QVERIFY(fake_->lastCall(QStringLiteral("sendRepeatCode")).isEmpty());

        fake_->clearCalls();
        QCOMPARE(fake_->callCount(QStringLiteral("sendUpdateGroupChatMembers")), 0);
    }

    void uniqueOpaqueCountsUpFromTheHighBitAcrossThreads()
    {
        const quint64 base = FakeFrontendConnection::kFirstOpaqueBase;
        QCOMPARE(fake_->getUniqueOpaque(), base + 1);
        QCOMPARE(fake_->getUniqueOpaque(), base + 2);

        constexpr int kEach = 200;
        QSet<quint64> seen;
        QList<quint64> fromFakeThread;
        auto fake = fake_;
        QMetaObject::invokeMethod(fake.get(), [fake, &fromFakeThread] {
            for (int i = 0; i < kEach; ++i)
                fromFakeThread.append(fake->getUniqueOpaque());
        });
        for (int i = 0; i < kEach; ++i)
            seen.insert(fake_->getUniqueOpaque());
        QVERIFY(QMetaObject::invokeMethod(
            fake_.get(), [] {}, Qt::BlockingQueuedConnection));
        for (quint64 opaque : qAsConst(fromFakeThread))
            seen.insert(opaque);
        QCOMPARE(seen.size(), 2 * kEach);
        QCOMPARE(fake_->getUniqueOpaque(), base + 3 + 2 * kEach);

        fake_->resetOpaque();
        QCOMPARE(fake_->getUniqueOpaque(), base + 1);
    }

    void stateSettersEmitOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("emitSignal");
        QTest::newRow("silent") << false;
        QTest::newRow("announced") << true;
    }

    void stateSettersEmitOnlyWhenAsked()
    {
        QFETCH(bool, emitSignal);
        QSignalSpy connection(fake_.get(), &FrontendConnectionInterface::callbackConnectionStateChanged);
        QSignalSpy client(fake_.get(), &FrontendConnectionInterface::callbackStateChanged);

        fake_->setConnectionState(FrontendConnectionInterface::ConnectionOnline, emitSignal);
        fake_->setClientState(FrontendConnectionInterface::StateOnline, emitSignal);

        QCOMPARE(fake_->getConnectionState(), FrontendConnectionInterface::ConnectionOnline);
        QCOMPARE(fake_->getClientState(), FrontendConnectionInterface::StateOnline);
        QCOMPARE(connection.size(), emitSignal ? 1 : 0);
        QCOMPARE(client.size(), emitSignal ? 1 : 0);
        if (emitSignal)
            QCOMPARE(connection.at(0).at(0).value<FrontendConnectionInterface::ConnectionState>(),
                     FrontendConnectionInterface::ConnectionOnline);
    }
};

ZORBEL_TEST(TstFakeFrontendConnection)
#include "tst_fake_frontend_connection.moc"
