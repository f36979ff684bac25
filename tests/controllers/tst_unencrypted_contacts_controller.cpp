/*
 * Fills the core's unencrypted contacts storage with hashes in three states (insertion pending,
 * present, removal pending) and asks the contacts service about them through a delegate. A known
 * hash must be reported whatever its state, and near misses must not. Storage and service both
 * come from the shared fixture's core and are used on its thread.
 */
#include "service_core_fixture.h"
#include "test_registry.h"

#include "core/controllers/api/unencrypted_contacts_generated_interface.h"
#include "core/storages/local_contacts_unencrypted_storage.h"

#include <QtTest>

using zorbel::test::ServiceCoreFixture;

// Whether a contact hash is known, from the table kept outside the container.
class TstUnencryptedContactsController : public QObject
{
    Q_OBJECT

private slots:
    void aHashIsKnownWhateverItsStatus()
    {
        ServiceCoreFixture *fixture = ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(ServiceCoreFixture::failure()));
        const auto contacts = fixture->core()->unencryptedContactsStorage();
        QVERIFY(contacts && contacts->isInitialized());
        const auto storage = fixture->core()->storages().contactsUnencrypted;
        // Hashes of any bytes, a zero among them.
        const QByteArray pendingInsert = QByteArray("\x00pending'insert", 15);
        // The length is given because the bytes are no ordinary text: seven letters and 0xff make
        // 8. For the hash above, a length taken from the terminator would stop at the leading zero
        // and give an empty array.
        const QByteArray present = QByteArray("present\xff", 8);
        const QByteArray pendingRemoval = QByteArrayLiteral("pending removal");

        fixture->onCoreThread([&] {
            QVERIFY(storage->insertContactP1(pendingInsert));
            QVERIFY(storage->insertContact(present));
            QVERIFY(storage->insertContact(pendingRemoval));
            // Takes the first step of a removal and leaves it there, so the hash must still count
            // as known.
            QVERIFY(storage->removeContactP1(pendingRemoval));
            const auto exists = [&](const QByteArray &hash) {
                bool answer = false;
                // Counting the answers makes a delegate called twice, or not at all, fail just as
                // a wrong answer does.
                int answers = 0;
                contacts->contactExists(hash, Delegate<bool>::direct([&](bool value) {
                                            answer = value;
                                            ++answers;
                                        }));
                return answers == 1 && answer;
            };
            QVERIFY(exists(pendingInsert));
            QVERIFY(exists(present));
            QVERIFY(exists(pendingRemoval));
            // The first 8 bytes of pendingInsert: a zero and "pending". A lookup by prefix, or one
            // that stopped at the zero byte, would wrongly find it.
            QVERIFY(!exists(QByteArray("\x00pending", 8)));
            QVERIFY(!exists(QByteArray()));
        });
    }
};

ZORBEL_TEST(TstUnencryptedContactsController)
#include "tst_unencrypted_contacts_controller.moc"
