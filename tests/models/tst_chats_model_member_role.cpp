/*
 * Stores one group in which the user, Alice and Bob hold three different roles, starts the model
 * over it and checks what getMemberRole gives for a chat id and a contact hash. An empty optional
 * is expected where the chat or the member cannot be found.
 */
#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QtTest>

// A member's role as the messages model asks for it, to check the sender of a service message.

using namespace chats_model_test;
using Role = CoreApi::ChatMemberRole;

namespace {

constexpr qint64 kMemberRoleGroup = 900;
// Marks a row that expects an empty optional; the test compares presence first and reads the role
// only when there is one.
constexpr int kNone = -1;

} // namespace

class TstChatsModelMemberRole : public QObject
{
    Q_OBJECT

private slots:
    void roleOfAStoredMember_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<bool>("knownChat");
        QTest::addColumn<int>("role"); // kNone: nothing
        QTest::newRow("administrator") << kAliceHash << true << int(Role::Admin);
        QTest::newRow("invited") << kBobHash << true << int(Role::PendingUser);
        QTest::newRow("the user") << kMyHash << true << int(Role::User);
        QTest::newRow("no contact") << QByteArray("nobody-hash") << true << kNone;
        QTest::newRow("no hash") << QByteArray() << true << kNone;
        QTest::newRow("unknown chat") << kAliceHash << false << kNone;
    }

    void roleOfAStoredMember()
    {
        QFETCH(QByteArray, hash);
        QFETCH(bool, knownChat);
        QFETCH(int, role);
        ChatsModelFixture f;
        const qint64 id
            = f.addGroup(kMemberRoleGroup,
                         {member(kMyId, Role::User), member(kAlice, Role::Admin), member(kBob, Role::PendingUser)});
        QVERIFY(f.start());
        // The fixture holds one chat, so its id plus 100 names none: Alice's hash, valid in the
        // first row, must then give nothing.
        const utility::optional<Role> found = f.model->getMemberRole(knownChat ? id : id + 100, hash);
        QCOMPARE(bool(found), role != kNone);
        if (found)
            QCOMPARE(int(*found), role);
    }
};

ZORBEL_TEST(TstChatsModelMemberRole)
#include "tst_chats_model_member_role.moc"
