#include "registry/registry.h"
#include "test_registry.h"

#include <QPointer>

#include <memory>
#include <QTest>

namespace registry_test {

// Serves as the key type, with the class below as the object stored under it, so that a test can
// tell the two apart.
class IFileRepositoryStandIn : public QObject
{
    Q_OBJECT
};

class FileRepositoryStandIn : public IFileRepositoryStandIn
{
    Q_OBJECT
};

class ChatRepositoryStandIn : public QObject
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
    // QtTest calls this after each test function and after each data row. It also deletes what a
    // test leaves registered, such as the first object in firstRegistrationWins.
    void cleanup() { Registry::unregisterAll(); }

    void absentTypeAnswersNull()
    {
        QVERIFY(!Registry::hasObject(typeid(IFileRepositoryStandIn)));
        QCOMPARE(Registry::object<IFileRepositoryStandIn>(), nullptr);
        // A null registration must leave no entry behind, or hasObject would answer true for a key
        // that has no object.
        Registry::registerObject<IFileRepositoryStandIn>(nullptr);
        QVERIFY(!Registry::hasObject(typeid(IFileRepositoryStandIn)));
    }

    void firstRegistrationWins()
    {
        auto *first = new FileRepositoryStandIn;
        // The second object is refused and so stays the test's to free, hence the unique_ptr; the
        // first has no owner here but the registry.
        auto second = std::make_unique<FileRepositoryStandIn>();
        QVERIFY(Registry::registerObject<IFileRepositoryStandIn>(first));
        QVERIFY(!Registry::registerObject<IFileRepositoryStandIn>(second.get()));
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

    // What registerObject answers, after what was registered before it.
    void registrationAnswersWhetherItTookTheObject_data()
    {
        QTest::addColumn<bool>("firstUnderSameKey");
        QTest::addColumn<bool>("offerNull");
        QTest::addColumn<bool>("offerSameObject");
        QTest::addColumn<bool>("taken");
        QTest::newRow("empty registry") << false << false << false << true;
        QTest::newRow("null object") << false << true << false << false;
        QTest::newRow("second object for the key") << true << false << false << false;
        // False here does not hand the object back to the caller: the registry still holds it from
        // the first registration.
        QTest::newRow("same object again") << true << false << true << false;
    }

    void registrationAnswersWhetherItTookTheObject()
    {
        QFETCH(bool, firstUnderSameKey);
        QFETCH(bool, offerNull);
        QFETCH(bool, offerSameObject);
        QFETCH(bool, taken);
        // Made in every row but registered only in the two with firstUnderSameKey; in the others
        // the test deletes it itself at the end.
        QPointer<QObject> first = new FileRepositoryStandIn;
        if (firstUnderSameKey)
            QVERIFY(
                Registry::registerObject<IFileRepositoryStandIn>(static_cast<FileRepositoryStandIn *>(first.data())));
        // Another key's entry never stands in the way.
        QVERIFY(Registry::registerObject<ChatRepositoryStandIn>(new ChatRepositoryStandIn));

        auto *offered = offerNull ? nullptr
            : offerSameObject     ? static_cast<FileRepositoryStandIn *>(first.data())
                                  : new FileRepositoryStandIn;
        // Set before the registration, while the object is certainly alive, so that a deletion by
        // the registry would show as null.
        QPointer<QObject> watched = offered;
        QCOMPARE(Registry::registerObject<IFileRepositoryStandIn>(offered), taken);
        // With a first object under the key, that one must still be answered. Otherwise it is the
        // offered object in "empty registry" and null in "null object".
        QCOMPARE(static_cast<QObject *>(Registry::object<IFileRepositoryStandIn>()),
                 firstUnderSameKey ? first.data() : (taken ? offered : nullptr));

        // Called here rather than left to cleanup(), so that the checks below can see what it
        // deleted.
        Registry::unregisterAll();
        QVERIFY(first.isNull() == firstUnderSameKey);
        // A refused object is not the registry's: clearing it leaves the object to its caller.
        if (offered != nullptr && !taken && !offerSameObject) {
            // Only "second object for the key" gets here: "empty registry" had its object taken,
            // "null object" has none, and "same object again" offered the registry's own.
            QVERIFY(!watched.isNull());
            delete offered;
        }
        if (!firstUnderSameKey)
            delete first.data();
    }

    // The repositories have a parent too: the registry deletes them first, and the parent then
    // no longer holds them.
    void unregisteringAChildLeavesItsParentWhole()
    {
        auto parent = std::make_unique<QObject>();
        QPointer<QObject> child = new FileRepositoryStandIn;
        child->setParent(parent.get());
        QVERIFY(Registry::registerObject<IFileRepositoryStandIn>(static_cast<FileRepositoryStandIn *>(child.data())));
        Registry::unregisterObject<IFileRepositoryStandIn>();
        QVERIFY(child.isNull());
        // A QObject takes itself off its parent's list when destroyed, so the parent's own
        // destructor does not delete the child a second time.
        QVERIFY(parent->children().isEmpty());
    }

    void keyIsTheInterfaceNotTheClass()
    {
        Registry::registerObject<IFileRepositoryStandIn>(new FileRepositoryStandIn);
        // The entry is filed under the template argument, not the object's dynamic type, so asking
        // for the concrete class finds nothing.
        QVERIFY(Registry::hasObject(typeid(IFileRepositoryStandIn)));
        QVERIFY(!Registry::hasObject(typeid(FileRepositoryStandIn)));
    }
};

ZORBEL_TEST(TstRegistry)
#include "tst_registry.moc"
