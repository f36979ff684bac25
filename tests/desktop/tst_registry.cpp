#include "registry.h"
#include "test_registry.h"

#include <QPointer>
#include <QTest>

namespace registry_test {

class IFileRepositoryStandIn : public QObject
{
    Q_OBJECT
};

class FileRepositoryStandIn : public IFileRepositoryStandIn
{
    Q_OBJECT
};

} // namespace registry_test

using namespace registry_test;

// The registry owns one object per key type: the first registration wins, removal deletes.
class TstRegistry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Registry::unregisterAll(); }

    void absentTypeAnswersNull()
    {
        QVERIFY(!Registry::hasObject(typeid(IFileRepositoryStandIn)));
        QCOMPARE(Registry::object<IFileRepositoryStandIn>(), nullptr);
        Registry::registerObject<IFileRepositoryStandIn>(nullptr);
        QVERIFY(!Registry::hasObject(typeid(IFileRepositoryStandIn)));
    }

    void firstRegistrationWins()
    {
        auto *first = new FileRepositoryStandIn;
        auto second = std::make_unique<FileRepositoryStandIn>();
        Registry::registerObject<IFileRepositoryStandIn>(first);
        Registry::registerObject<IFileRepositoryStandIn>(second.get());
        QCOMPARE(Registry::object<IFileRepositoryStandIn>(), first);
    }

    void unregisteringDeletes()
    {
        QPointer<QObject> repository = new FileRepositoryStandIn;
        Registry::registerObject<IFileRepositoryStandIn>(static_cast<IFileRepositoryStandIn *>(repository.data()));
        Registry::unregisterObject<IFileRepositoryStandIn>();
        QVERIFY(repository.isNull());
        QCOMPARE(Registry::object<IFileRepositoryStandIn>(), nullptr);
        // Removing an absent type is nothing.
        Registry::unregisterObject<IFileRepositoryStandIn>();
    }

    void keyIsTheInterfaceNotTheClass()
    {
        Registry::registerObject<IFileRepositoryStandIn>(new FileRepositoryStandIn);
        QVERIFY(Registry::hasObject(typeid(IFileRepositoryStandIn)));
        QVERIFY(!Registry::hasObject(typeid(FileRepositoryStandIn)));
    }
};

ZORBEL_TEST(TstRegistry)
#include "tst_registry.moc"
