#include "core/utils/cancellation.h"
#include "core/utils/corethread.h"
#include "core/utils/delegate.h"
#include "test_registry.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<int> values;
    QThread *ranOn = nullptr;

    void take(int value)
    {
        values.append(value);
        ranOn = QThread::currentThread();
    }
};

class ResultSource : public QObject
{
    Q_OBJECT
signals:
    void callbackResult(int value);
};

} // namespace

// Counts the child events it gets.
class ChildEventCounter : public QObject
{
public:
    int added = 0;
    int removed = 0;

protected:
    void childEvent(QChildEvent *event) override
    {
        if (event->added())
            ++added;
        if (event->removed())
            ++removed;
    }
};

class TstDelegate : public QObject
{
    Q_OBJECT

    CoreThreadPool pool_;

private slots:
    void cleanupTestCase() { pool_.dismissThreads(); }

    void membersOfEachKind()
    {
        Receiver receiver;
        const Delegate<int> byMethod(&receiver, &Receiver::take);
        QCOMPARE(byMethod.mode(), 1);
        QCOMPARE(byMethod.receiver(), &receiver);
        QVERIFY(!byMethod.isDirect());

        const Delegate<int> byCallable(&receiver, [](int) {});
        QCOMPARE(byCallable.mode(), 1);

        const Delegate<int> alone([](int) {});
        QCOMPARE(alone.mode(), 2);
        QCOMPARE(alone.receiver(), nullptr);

        const auto direct = Delegate<int>::direct([](int) {});
        QCOMPARE(direct.mode(), 2);
        QVERIFY(direct.isDirect());

        const Delegate<int> none;
        QCOMPARE(none.mode(), 0);
        QVERIFY(!none.hasFunction());
        none(1);
        none.callOnce(2);
        none(3);
    }

    void receiverDeletedBeforeTheCallGetsNothing()
    {
        auto *receiver = new Receiver;
        const Delegate<int> delegate(receiver, &Receiver::take);
        delete receiver;
        QObject probe;
        bool probeRan = false;
        delegate(1);
        postCall(&probe, [&probeRan] { probeRan = true; });
        QCoreApplication::sendPostedEvents();
        QVERIFY(probeRan);
    }

    void receiverDeletedAfterTheCallGetsNothing()
    {
        auto *receiver = new Receiver;
        bool ran = false;
        const Delegate<int> delegate(receiver, [&ran](int) { ran = true; });
        delegate(1);
        delete receiver;
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }

    void receiverThreadDeliveryFromACoreThread()
    {
        Receiver receiver;
        const Delegate<int> delegate(&receiver, &Receiver::take);
        auto thread = pool_.thread(CoreThreadPool::CoreExecutionThread);
        postSyncCallInThread(thread.get(), [&delegate] { delegate(5); });
        QTRY_COMPARE(receiver.values, QList<int> {5});
        QCOMPARE(receiver.ranOn, QThread::currentThread());
    }

    void receiverThreadDeliveryOnItsOwnThreadRunsLater()
    {
        Receiver receiver;
        const Delegate<int> delegate(&receiver, &Receiver::take);
        delegate(1);
        QVERIFY(receiver.values.isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(receiver.values, QList<int> {1});
    }

    void directAndFreeDelegatesRunBeforeTheCallReturns()
    {
        auto thread = pool_.thread(CoreThreadPool::CoreExecutionThread);
        QThread *directRanOn = nullptr;
        QThread *freeRanOn = nullptr;
        Receiver receiver;
        auto direct = Delegate<int>::direct([&directRanOn](int) { directRanOn = QThread::currentThread(); });
        const Delegate<int> alone([&freeRanOn](int) { freeRanOn = QThread::currentThread(); });
        postSyncCallInThread(thread.get(), [&] {
            direct(1);
            alone(2);
            QCOMPARE(directRanOn, QThread::currentThread());
            QCOMPARE(freeRanOn, QThread::currentThread());
        });
        QCOMPARE(directRanOn, static_cast<QThread *>(thread.get()));
    }

    void callOnceDeliversOnce()
    {
        int calls = 0;
        const auto delegate = Delegate<int>::direct([&calls](int) { ++calls; });
        delegate.callOnce(1);
        delegate.callOnce(2);
        delegate(3);
        QCOMPARE(calls, 1);
        QVERIFY(!delegate.hasFunction());
    }

    void argumentsAreCopiedAtTheCall()
    {
        Receiver receiver;
        QString seen;
        const Delegate<const QString &> delegate(&receiver, [&seen](const QString &text) { seen = text; });
        QString text = QStringLiteral("as called");
        delegate(text);
        text = QStringLiteral("changed later");
        QCoreApplication::sendPostedEvents();
        QCOMPARE(seen, QStringLiteral("as called"));
    }

    void proxyForwardsTheFirstEmissionAfterEachArming()
    {
        Receiver receiver;
        ResultSource source;
        DelegateProxy<int> proxy;
        QVERIFY(!proxy.delegate().hasFunction());
        QCOMPARE(proxy.delegate().mode(), 0);
        connect(&source, &ResultSource::callbackResult, &proxy, &DelegateProxy<int>::callOnce);

        QList<int> first;
        QList<int> second;
        proxy.setDelegate(Delegate<int>::direct([&first](int value) { first.append(value); }));
        emit source.callbackResult(1);
        emit source.callbackResult(2);
        proxy.setDelegate(Delegate<int>::direct([&second](int value) { second.append(value); }));
        emit source.callbackResult(3);
        emit source.callbackResult(4);
        QCOMPARE(first, QList<int> {1});
        QCOMPARE(second, QList<int> {3});
    }

    void continuationMayArmItsProxyAgain()
    {
        ResultSource source;
        DelegateProxy<int> proxy;
        connect(&source, &ResultSource::callbackResult, &proxy, &DelegateProxy<int>::callOnce);
        QList<int> received;
        std::function<void(int)> onResult;
        onResult = [&](int value) {
            received.append(value);
            // The next request goes out from inside the answer to this one.
            proxy.setDelegate(Delegate<int>::direct(onResult));
        };
        proxy.setDelegate(Delegate<int>::direct(onResult));
        emit source.callbackResult(1);
        emit source.callbackResult(2);
        QCOMPARE(received, (QList<int> {1, 2}));
    }

    void proxyAsAChildSendsItsOwnerNoChildEvents()
    {
        ChildEventCounter owner;
        // A plain child, for comparison: the owner does count child events.
        delete new QObject(&owner);
        QCOMPARE(owner.added, 1);
        QCOMPARE(owner.removed, 1);

        auto *proxy = new DelegateProxy<int>(&owner);
        QCOMPARE(proxy->parent(), &owner);
        QVERIFY(owner.children().contains(proxy));
        proxy->setParent(nullptr);
        proxy->setParent(&owner);
        delete proxy;
        QCOMPARE(owner.added, 1);
        QCOMPARE(owner.removed, 1);
    }

    void disposerCancelsEveryHolderOfItsToken()
    {
        auto disposer = std::make_shared<DisposerImpl>();
        std::shared_ptr<CoreApi::CancellationToken> token = disposer->cancelToken();
        std::shared_ptr<CoreApi::CancellationToken> sameToken = disposer->cancelToken();
        QCOMPARE(token.get(), sameToken.get());
        QVERIFY(!token->isCancelled());
        std::shared_ptr<CoreApi::Disposer> handedOut = disposer;
        handedOut->dispose();
        QVERIFY(token->isCancelled());
        QVERIFY(sameToken->isCancelled());

        DisposerImpl neverAsked;
        neverAsked.dispose();
        auto later = neverAsked.cancelToken();
        QVERIFY(!later->isCancelled());
    }
};

ZORBEL_TEST(TstDelegate)
#include "tst_delegate.moc"
