/*
 * Builds chat and contact records directly, sets fields through their setters and checks what the
 * getters derive from them, with no service or core involved. The table tests take their rows from
 * the slot of the same name ending in _data, which QtTest runs before the test itself. State lives
 * in the record on the stack, except for the process-wide device-bot id, which one test swaps for
 * its own duration through a scope guard.
 */
#include "identity/app_info.h"
#include "records/chat.h"
#include "records/contact.h"
#include "test_registry.h"

#include <QTest>

namespace {

// Sets the process-wide device-bot id for one test and puts the old one back.
class DeviceBotId
{
public:
    // The exchange stores the new id and hands back the old one in a single step, so saved_ holds
    // exactly what the destructor must restore.
    explicit DeviceBotId(qint64 id) : saved_(Chat::deviceBotChatId().exchange(id)) { }
    ~DeviceBotId() { Chat::deviceBotChatId().store(saved_); }

private:
    const qint64 saved_;
};

Chat::Member member(qint64 contactId, Chat::ContactRole role, const QString &comment = QString())
{
    Chat::Member result;
    result.contactId = contactId;
    result.role = role;
    result.comment = comment;
    return result;
}

} // namespace

// Test columns and QFETCH carry values as QVariant, which has to know the type. The macro must
// stand at global scope, so it cannot move into the namespace above.
Q_DECLARE_METATYPE(Chat::Type)

// The chat and contact records: their fixed names and images, the kinds of chat, the member look-ups
// and the load marks.
class TstRecords : public QObject
{
    Q_OBJECT

private slots:
    void freshChatIsUnknownAndEmpty()
    {
        const Chat chat(5);
        // -1 is the answer while no type has been set.
        QCOMPARE(chat.getTypeInt(), -1);
        QVERIFY(chat.isGhost());
        QVERIFY(!chat.isBroadcast());
        QVERIFY(!chat.isCommentChat());
        // isNull is stricter than isEmpty: it also tells a name never set from one set to an empty
        // text.
        QVERIFY(chat.getName().isNull());
        QVERIFY(chat.getAvatarUrl().isEmpty());
        QVERIFY(chat.canSendMessage());
        QCOMPARE(chat.membersCount(), 0);
    }

    void fixedNamesAndImages_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<Chat::Type>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("private chat over its own name")
            << qint64(3) << Chat::Private << "Private messages"
            << "qrc:/qml/imports/com/desktop/target/images/private-chat.svg" << true;
        // Id 9 matches the guard in the test body. The type is a plain SingleChat, so the id alone
        // makes this the device bot.
        QTest::newRow("device bot") << qint64(9) << Chat::SingleChat << AppInfo::targetName()
                                    << "qrc:/qml/imports/com/desktop/target/images/app_icon.svg" << false;
        QTest::newRow("other chat keeps its own") << qint64(4) << Chat::GroupChat << "set name"
                                                  << "image://zorbel/chat?id=4" << true;
    }

    void fixedNamesAndImages()
    {
        QFETCH(qint64, chatId);
        QFETCH(Chat::Type, type);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(bool, canSend);
        // The guard must outlive every getter call below. A failed QCOMPARE returns from the
        // function, and the old id is still put back then.
        const DeviceBotId deviceBot(9);
        Chat chat(chatId);
        chat.setType(type);
        chat.setName(QStringLiteral("set name"));
        chat.setAvatarUrl(QUrl(QStringLiteral("image://zorbel/chat?id=4")));
        QCOMPARE(chat.getName(), name);
        QCOMPARE(chat.getAvatarUrl(), QUrl(avatar));
        QCOMPARE(chat.canSendMessage(), canSend);
        QCOMPARE(chat.isDeviceBotChat(), !canSend);
    }

    void kindsOfChat_data()
    {
        QTest::addColumn<Chat::Type>("type");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("freeToJoin");
        QTest::addColumn<bool>("broadcast");
        QTest::addColumn<bool>("commentChat");
        // The rows fit two rules: a broadcast is an unencrypted channel, and a comment chat is an
        // unencrypted group that is free to join.
        QTest::newRow("open channel") << Chat::Channel << false << true << true << false;
        QTest::newRow("encrypted channel") << Chat::Channel << true << false << false << false;
        QTest::newRow("open free group") << Chat::GroupChat << false << true << false << true;
        QTest::newRow("encrypted free group") << Chat::GroupChat << true << true << false << false;
        QTest::newRow("open closed group") << Chat::GroupChat << false << false << false << false;
    }

    void kindsOfChat()
    {
        QFETCH(Chat::Type, type);
        QFETCH(bool, encrypted);
        QFETCH(bool, freeToJoin);
        QFETCH(bool, broadcast);
        QFETCH(bool, commentChat);
        Chat chat(1);
        chat.setType(type);
        chat.setEncrypted(encrypted);
        chat.setFreeToJoin(freeToJoin);
        QCOMPARE(chat.isBroadcast(), broadcast);
        QCOMPARE(chat.isCommentChat(), commentChat);
    }

    void firstMemberOfAnIdDecides()
    {
        Chat chat(1);
        // Id 7 comes twice, as User and then as Admin. The look-ups stop at the first entry, so 7
        // counts as a plain user.
        chat.setMembers({member(7, Chat::User, QStringLiteral("first")), member(8, Chat::Excluded),
                         member(7, Chat::Admin, QStringLiteral("second")), member(9, Chat::Admin)});
        QCOMPARE(chat.findMemberById(7).comment, QStringLiteral("first"));
        QVERIFY(!chat.isContactAdmin(7));
        QVERIFY(chat.isContactAdmin(9));
        QVERIFY(chat.isClosedForContact(8));
        QVERIFY(!chat.isClosedForContact(7));
        // An id that is not in the list yields a blank member, so a caller can tell a miss by
        // contactId 0.
        const Chat::Member none = chat.findMemberById(42);
        QCOMPARE(none.contactId, qint64(0));
        QCOMPARE(none.role, Chat::UnknownRole);
        QVERIFY(none.comment.isEmpty());
        QVERIFY(!chat.isContactAdmin(42));
        QVERIFY(!chat.isClosedForContact(42));
        // The count is of entries, not of distinct ids: three ids, four entries.
        QCOMPARE(chat.membersCount(), 4);
    }

    void anyCredential_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user name first") << "ann"
                                         << "+1"
                                         << "a@x"
                                         << "ann";
        QTest::newRow("empty user name, e-mail") << ""
                                                 << "+1"
                                                 << "a@x"
                                                 << "a@x";
        QTest::newRow("only a phone number") << QString() << "+1" << QString() << QString();
    }

    void anyCredential()
    {
        QFETCH(QString, username);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, expected);
        Contact contact(2);
        contact.setUsername(username);
        contact.setPhoneNumber(phone);
        contact.setEmail(email);
        QCOMPARE(contact.getAnyCredential(), expected);
        // QCOMPARE treats a null and an empty string as equal, so nullness needs its own check.
        QCOMPARE(contact.getAnyCredential().isNull(), expected.isNull());
    }

    void marksClearTheErrorText()
    {
        Chat chat(1);
        chat.markError(QStringLiteral("broken"));
        QVERIFY(chat.isError());
        QCOMPARE(chat.errorText(), QStringLiteral("broken"));
        chat.markLoaded();
        QCOMPARE(chat.state(), 2);
        QVERIFY(chat.errorText().isNull());
        // The error is set anew because markLoaded has already cleared the first text, and
        // markGhost needs one to clear.
        chat.markError(QStringLiteral("again"));
        chat.markGhost();
        QVERIFY(chat.isGhost());
        QVERIFY(chat.errorText().isNull());
    }
};

ZORBEL_TEST(TstRecords)
#include "tst_records.moc"
