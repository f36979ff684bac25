#include "core/utils/lazy_ptr.h"
#include "test_registry.h"

#include <QtTest>

#include <memory>

namespace {

struct Service
{
    virtual ~Service() = default;
    virtual int answer() const { return 1; }
};

struct LaterService : Service
{
    int answer() const override { return 2; }
};

} // namespace

class TstLazyPtr : public QObject
{
    Q_OBJECT

private slots:
    // The factory runs once while its result lives; the handle itself never keeps the service.
    void resolvesOnceAndHoldsNothing()
    {
        int made = 0;
        std::shared_ptr<Service> owner = std::make_shared<Service>();
        LazyPtr<Service> handle([&] {
            ++made;
            return owner;
        });
        QCOMPARE(handle->answer(), 1);
        QCOMPARE(handle.get(), owner);
        QCOMPARE(made, 1);

        const std::weak_ptr<Service> watch = owner;
        owner.reset();
        QVERIFY(watch.expired());
        QVERIFY(!handle);
        QCOMPARE(made, 2);
    }

    // A service made after the handle is found once it exists, through the copy too.
    void findsAServiceMadeLater()
    {
        std::shared_ptr<Service> owner;
        const LazyPtr<Service> handle([&] { return owner; });
        const LazyPtr<Service> copy = handle;
        QVERIFY(!handle.get());
        owner = std::make_shared<LaterService>();
        QCOMPARE(handle->answer(), 2);
        QCOMPARE(copy.get(), owner);
    }

    void withoutFactoryIsEmpty()
    {
        const LazyPtr<Service> handle;
        QVERIFY(!handle);
        QVERIFY(handle.get() == nullptr);
    }
};

ZORBEL_TEST(TstLazyPtr)
#include "tst_lazy_ptr.moc"
