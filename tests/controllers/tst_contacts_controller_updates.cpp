// Changing contacts through the contacts API of a signed-in core: the flag and name updates, the
// avatar limits and the credential hash.
#include "contacts_world.h"
#include "test_registry.h"

#include <QtTest>

using CoreApi::ContactChangedField;
using CoreApi::CredentialType;
using CoreApi::UpdateAvatarResult;
using Emission = ContactsSignals::Emission;

namespace {

using Update = std::function<bool(CoreApi::ContactsController &, qint64)>;

} // namespace

// QTest::addColumn and QFETCH carry the callable in a QVariant, which needs the type declared to
// Qt's meta-type system. The macro specializes a template of Qt's, so it stands at global scope
// and not in the unnamed namespace above.
Q_DECLARE_METATYPE(Update)

class TstContactsControllerUpdates : public ContactsWorldTest
{
    Q_OBJECT

private slots:
    // A row gives the update, the contact's state before it, the announcements in the order they
    // must come, and the state after it. The number in "changed 3" is the value the emission
    // carried, as the test function spells it.
    void eachUpdateAnnouncesItsField_data()
    {
        QTest::addColumn<Update>("update");
        QTest::addColumn<bool>("startsHidden");
        QTest::addColumn<QList<QString>>("announced");
        QTest::addColumn<bool>("hiddenAfter");
        QTest::addColumn<bool>("blockedAfter");
        // Turns a controller method taking an id and a flag into an Update with the flag fixed:
        // ask(&C::updateContactBlocked, true) calls updateContactBlocked(id, true).
        const auto ask = [](auto method, bool value) {
            return Update([method, value](CoreApi::ContactsController &controller, qint64 id) {
                return (controller.*method)(id, value);
            });
        };
        using C = CoreApi::ContactsController;
        // The model announces the strings and avatars it stores; the controller the flags.
        QTest::newRow("name strings") << Update([](C &controller, qint64 id) {
            return controller.updateContactNameStrings(id, QStringLiteral("New Name"), QStringLiteral("Firm"));
        }) << false << QList<QString> {QStringLiteral("changed 0")}
                                      << false << false;
        QTest::newRow("photo") << Update(
            [](C &controller, qint64 id) { return controller.updateContactPhoto(id, QByteArray("small avatar")); })
                               << false << QList<QString> {QStringLiteral("changed 1")} << false << false;
        QTest::newRow("authorized, shown") << ask(&C::updateContactAuthorized, true) << false
                                           << QList<QString> {QStringLiteral("changed 3")} << false << false;
        // Authorizing a hidden contact also puts it in the list, and "added" must come before
        // "changed 3". The shown contact of the row above gets "changed 3" alone.
        QTest::newRow("authorized, hidden")
            << ask(&C::updateContactAuthorized, true) << true
            << QList<QString> {QStringLiteral("added"), QStringLiteral("changed 3")} << false << false;
        // Blocking takes a shown contact out of the list, yet the field change is the one
        // announcement expected.
        QTest::newRow("blocked") << ask(&C::updateContactBlocked, true) << false
                                 << QList<QString> {QStringLiteral("changed 6")} << true << true;
        // A contact that starts hidden is listed again once unblocked, but without the "added"
        // that authorizing brings.
        QTest::newRow("unblocked") << ask(&C::updateContactBlocked, false) << true
                                   << QList<QString> {QStringLiteral("changed 6")} << false << false;
        QTest::newRow("favorites") << ask(&C::updateContactFavorites, true) << false
                                   << QList<QString> {QStringLiteral("changed 4")} << false << false;
        QTest::newRow("invited") << ask(&C::updateContactInvited, true) << false
                                 << QList<QString> {QStringLiteral("changed 5")} << false << false;
    }

    void eachUpdateAnnouncesItsField()
    {
        QFETCH(Update, update);
        QFETCH(bool, startsHidden);
        QFETCH(QList<QString>, announced);
        QFETCH(bool, hiddenAfter);
        QFETCH(bool, blockedAfter);
        // Qt Test runs this function once per row. The static counter gives the rows the logins
        // updated.1, updated.2 and so on, so a row never works on the contact of an earlier one.
        static int round = 0;
        const QString login = QStringLiteral("updated.%1").arg(++round);
        world_.addUser(login, QStringLiteral("Updated"));
        qint64 id = 0;
        world_.onCore([&] {
            id = world_.controller->addNewRegisteredContact(login);
            if (startsHidden)
                world_.model->updateContactHidden(id, true, true);
        });
        QVERIFY(id > 0);
        // Made after the contact was added and perhaps hidden, so that what the set-up announces
        // is not counted among the update's emissions.
        ContactsSignals events(*world_.controller);
        bool done = false;
        CoreApi::BoolResult listed;
        CoreApi::BoolResult blocked;
        // The update and both questions run in one call on the core, so the answers show the flags
        // as the update left them.
        world_.onCore([&] {
            done = update(*world_.controller, id);
            listed = world_.controller->inContactsList(id);
            blocked = world_.controller->isContactBlocked(id);
        });
        QVERIFY(done);
        QStringList names;
        // A negative value marks an emission without a field and leaves the bare name, as in
        // "added"; one named "changed" with value 3 becomes "changed 3".
        for (const Emission &emission : events.taken()) {
            QCOMPARE(emission.id, id);
            names.append(emission.value < 0 ? emission.name
                                            : QStringLiteral("%1 %2").arg(emission.name).arg(emission.value));
        }
        QCOMPARE(names, QStringList(announced));
        // Being listed is the opposite of being hidden: the blocked row has hiddenAfter true and
        // so expects an Ok answer with false.
        QCOMPARE(listed, (CoreApi::BoolResult {CoreApi::APIResult::Ok, !hiddenAfter}));
        QCOMPARE(blocked, (CoreApi::BoolResult {CoreApi::APIResult::Ok, blockedAfter}));
    }

    void anUpdateOfAnUnknownContactFailsSilently_data()
    {
        QTest::addColumn<Update>("update");
        using C = CoreApi::ContactsController;
        QTest::newRow("name strings") << Update(
            [](C &c, qint64 id) { return c.updateContactNameStrings(id, QStringLiteral("N"), QString()); });
        QTest::newRow("photo") << Update([](C &c, qint64 id) { return c.updateContactPhoto(id, QByteArray("x")); });
        QTest::newRow("authorized") << Update([](C &c, qint64 id) { return c.updateContactAuthorized(id, true); });
        QTest::newRow("blocked") << Update([](C &c, qint64 id) { return c.updateContactBlocked(id, true); });
        QTest::newRow("favorites") << Update([](C &c, qint64 id) { return c.updateContactFavorites(id, true); });
        QTest::newRow("invited") << Update([](C &c, qint64 id) { return c.updateContactInvited(id, true); });
    }

    void anUpdateOfAnUnknownContactFailsSilently()
    {
        QFETCH(Update, update);
        ContactsSignals events(*world_.controller);
        // Starts as true, so the check below passes just when the update itself answered false.
        bool done = true;
        world_.onCore([&] { done = update(*world_.controller, 987654321); });
        QVERIFY(!done);
        QCOMPARE(events.taken(), QList<Emission>());
    }

    void avatarsUpToTheLimitsAreTaken_data()
    {
        QTest::addColumn<int>("small");
        QTest::addColumn<int>("big");
        QTest::addColumn<int>("result");
        // -1: no avatar at all, which counts as empty.
        QTest::newRow("both at the limit") << 58100 << 1049076 << int(UpdateAvatarResult::Ok);
        // One byte too many in either size is enough to refuse the pair, though the other avatar
        // is within its limit.
        QTest::newRow("small one byte over") << 58101 << 0 << int(UpdateAvatarResult::AvatarOversize);
        QTest::newRow("big one byte over") << 0 << 1049077 << int(UpdateAvatarResult::AvatarOversize);
        QTest::newRow("both absent") << -1 << -1 << int(UpdateAvatarResult::Ok);
    }

    void avatarsUpToTheLimitsAreTaken()
    {
        QFETCH(int, small);
        QFETCH(int, big);
        QFETCH(int, result);
        static int round = 0;
        const QString login = QStringLiteral("avatar.%1").arg(++round);
        qint64 id = 0;
        world_.onCore([&] {
            id = world_.controller->addNewRegisteredContact(login);
            // An avatar stored beforehand tells the outcomes apart: a refused update leaves "old
            // small", an accepted one replaces it.
            world_.controller->updateContactPhoto(id, QByteArray("old small"));
        });
        // A negative size gives an empty optional, while 0 gives an avatar that is present but has
        // no bytes.
        const auto bytes = [](int size) -> utility::optional<QByteArray> {
            if (size < 0)
                return {};
            return QByteArray(size, 'a');
        };
        UpdateAvatarResult answer = UpdateAvatarResult::UnknownError;
        CoreApi::ByteArrayResult stored;
        world_.onCore([&] {
            // The big avatar goes first here, the reverse of the order of the columns.
            answer = world_.controller->updateContactAvatarV2(id, bytes(big), bytes(small));
            stored = world_.controller->getContactSmallAvatarV2(id);
        });
        QCOMPARE(int(answer), result);
        // A refusal must leave both sizes unapplied: with a big avatar of 1049077 bytes the small
        // one is acceptable, yet "old small" stays. In the accepted row with no avatars, value_or
        // turns the absent one into an empty array, so the old avatar is expected to be gone.
        const QByteArray expected = result == int(UpdateAvatarResult::AvatarOversize)
            ? QByteArray("old small")
            : bytes(small).value_or(QByteArray());
        // Sizes are compared first, so a wrong length is reported as two numbers and not as two
        // long byte strings.
        QCOMPARE(stored.value.size(), expected.size());
        QCOMPARE(stored.value, expected);
    }

    void anAvatarOfAnUnknownContactIsNotFound()
    {
        UpdateAvatarResult answer = UpdateAvatarResult::Ok;
        world_.onCore([&] { answer = world_.controller->updateContactAvatarV2(987654321, {}, QByteArray("x")); });
        QCOMPARE(answer, UpdateAvatarResult::IdNotFound);
    }

    // The rows above spell the limits as literals; this ties them to what the controller reports,
    // so a changed limit shows here too.
    void theLimitsAreTheAvatarSizes()
    {
        QCOMPARE(world_.controller->getSmallAvatarMaxSize(), qint64(58100));
        QCOMPARE(world_.controller->getBigAvatarMaxSize(), qint64(1049076));
    }

    void theCredentialHashIsTheDigestOfTheLowerCasedText_data()
    {
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QByteArray>("digest");
        // Python's hashlib.sha256 of text.lower().encode("utf-8").
        QTest::newRow("login") << "alice"
                               << QByteArray("2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90");
        QTest::newRow("mixed-case e-mail")
            << "Alice@Example.COM" << QByteArray("ff8d9819fc0e12bf0d24892e45987e249a28dce836a85cad60e28eaaa8c6d976");
        QTest::newRow("phone") << "+15550001"
                               << QByteArray("ada37e314e8deb5ed170cdd57be1de8cbb90f2188bc2f89980ed067db579227e");
        // The literal is split because the "c" of "code" is a hex digit and would be read as part
        // of the escape before it. The capital with an umlaut also shows that lower-casing goes
        // beyond ASCII.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zo\xC3\xAB.\xC3\x9Cn\xC3\xAF"
                                                        "code")
                                   << QByteArray("f5345684019eabde62954816d327018dcbcc5922ef6ea4f79a73aa1a9243b3df");
    }

    void theCredentialHashIsTheDigestOfTheLowerCasedText()
    {
        QFETCH(QString, credential);
        QFETCH(QByteArray, digest);
        // The function is static and needs no signed-in core. toHex writes lower-case digits, as
        // the expected digests are written.
        QCOMPARE(CoreApi::ContactsController::credentialHash(credential).toHex(), digest);
    }
};

// The .moc included after this line holds the meta-object code for a Q_OBJECT class declared in a
// source file, and has to come after that class.
ZORBEL_TEST(TstContactsControllerUpdates)
#include "tst_contacts_controller_updates.moc"
