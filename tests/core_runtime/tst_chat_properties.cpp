/*
 * Pins down how a chat's twelve boolean properties map to a 64-bit number, and how the chat type,
 * the hidden flag and some built-in constants follow from fixed values. Members 0 to 10 sit at the
 * bit of their own index and member 11 at bit 12; bit 11 belongs to no member and drives hidden
 * and the skipped member list. The cases go through the members table, so its order is the
 * reference for the bit numbers. Records are often prefilled with the opposite of the expected
 * result, so that a value left untouched fails.
 */
#include "core/types/chat_types.h"
#include "core/utils/builtin_values.h"
#include "core/utils/chat_type_properties.h"
#include "test_registry.h"

#include <QtTest>

#include <limits>

namespace {

using Member = bool CoreApi::ChatTypeProperties::*;

// Written out here in declaration order so that a reordered or retyped record fails the tests.
const Member members[12] = {
    &CoreApi::ChatTypeProperties::flag0,        &CoreApi::ChatTypeProperties::isChannel,
    &CoreApi::ChatTypeProperties::flag2,        &CoreApi::ChatTypeProperties::flag3,
    &CoreApi::ChatTypeProperties::flag4,        &CoreApi::ChatTypeProperties::isUnencrypted,
    &CoreApi::ChatTypeProperties::isFreeToJoin, &CoreApi::ChatTypeProperties::flag7,
    &CoreApi::ChatTypeProperties::flag8,        &CoreApi::ChatTypeProperties::isSingle,
    &CoreApi::ChatTypeProperties::isPrivate,    &CoreApi::ChatTypeProperties::isLocal,
};

// Gives a record with the twelve members equal. The all-true form is the usual starting point for
// unpacking, which then has to clear members as well as set them.
CoreApi::ChatTypeProperties allSet(bool value)
{
    CoreApi::ChatTypeProperties properties;
    for (Member member : members)
        properties.*member = value;
    return properties;
}

// Returns the indexes of the true members in ascending order, so a record can be compared as a
// list: a record with isChannel and isLocal set gives {1, 11}.
QList<int> setMembers(const CoreApi::ChatTypeProperties &properties)
{
    QList<int> result;
    for (int i = 0; i < 12; ++i) {
        if (properties.*members[i])
            result << i;
    }
    return result;
}

} // namespace

class TstChatProperties : public QObject
{
    Q_OBJECT

private slots:
    void allFalseAndAllTrue()
    {
        QCOMPARE(packChatPropertiesIntoBits(CoreApi::ChatTypeProperties()), 0LL);
        // Bits 0 to 10 add up to 2047 and bit 12 adds 4096, together 6143 or 0x17FF. Bit 11, worth
        // 2048, stays clear even with all members set.
        QCOMPARE(packChatPropertiesIntoBits(allSet(true)), 6143LL);

        CoreApi::ChatTypeProperties properties = allSet(true);
        // Starts from all true, so a 0 that merely set nothing, without clearing, would fail.
        unpackChatPropertiesFromBits(properties, 0);
        QCOMPARE(setMembers(properties), QList<int>());
        unpackChatPropertiesFromBits(properties, 6143);
        QCOMPARE(setMembers(properties), (QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }

    void eachMemberAlone_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<qlonglong>("bits");
        for (int n = 0; n <= 10; ++n)
            QTest::addRow("member %d", n) << n << qlonglong(1LL << n);
        // Member 11 would be 0x800 if it followed the rule of the loop above; the gap moves it up
        // to 0x1000.
        QTest::newRow("member 11 skips bit 11") << 11 << qlonglong(0x1000);
    }

    void eachMemberAlone()
    {
        QFETCH(int, member);
        QFETCH(qlonglong, bits);

        CoreApi::ChatTypeProperties properties;
        properties.*members[member] = true;
        QCOMPARE(packChatPropertiesIntoBits(properties), bits);

        // The other eleven members start as true and must come out false.
        CoreApi::ChatTypeProperties unpacked = allSet(true);
        unpackChatPropertiesFromBits(unpacked, bits);
        QCOMPARE(setMembers(unpacked), QList<int> {member});
    }

    void unpackIgnoresBitsOutsideTheRecord_data()
    {
        QTest::addColumn<qlonglong>("bits");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("only bit 11") << qlonglong(0x800) << QList<int>();
        QTest::newRow("bit 13") << qlonglong(0x2000) << QList<int>();
        // The smallest value has just the sign bit set, so a negative number must not disturb the
        // members.
        QTest::newRow("bit 63") << qlonglong(std::numeric_limits<qlonglong>::min()) << QList<int>();
        // The complement of the record's mask: bit 11 and everything from bit 13 up, with no
        // member's bit among them.
        QTest::newRow("all high bits") << qlonglong(~0x17FFLL) << QList<int>();
        QTest::newRow("every bit") << qlonglong(-1) << (QList<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        // The low part 0x3802 is bits 13, 12, 11 and 1. Bit 12 gives member 11 and bit 1 gives
        // member 1; bits 13 and 11 are dropped along with the high ones.
        QTest::newRow("high bits with members 1 and 11") << qlonglong(0x7FFF0000'00003802LL) << (QList<int> {1, 11});
    }

    void unpackIgnoresBitsOutsideTheRecord()
    {
        QFETCH(qlonglong, bits);
        QFETCH(QList<int>, expected);

        CoreApi::ChatTypeProperties properties = allSet(true);
        unpackChatPropertiesFromBits(properties, bits);
        QCOMPARE(setMembers(properties), expected);
    }

    void packOfUnpackClearsBitsOutsideTheRecord_data()
    {
        QTest::addColumn<qlonglong>("bits");
        QTest::newRow("zero") << qlonglong(0);
        QTest::newRow("only bit 11") << qlonglong(0x800);
        // Bits 0, 2, 5, 6, 9 and 12, all of them members, so the number comes back unchanged.
        QTest::newRow("mixed members") << qlonglong(0x1265);
        QTest::newRow("every bit") << qlonglong(-1);
        QTest::newRow("bit 63 and member 0") << qlonglong(std::numeric_limits<qlonglong>::min() | 1);
        // Of the three bits, 12 alone belongs to a member, so 0x3800 comes back as 0x1000.
        QTest::newRow("bits 11 to 13") << qlonglong(0x3800);
    }

    void packOfUnpackClearsBitsOutsideTheRecord()
    {
        QFETCH(qlonglong, bits);

        CoreApi::ChatTypeProperties properties;
        unpackChatPropertiesFromBits(properties, bits);
        // Packing cannot bring back what the record does not hold, so the round trip equals
        // masking with 0x17FF.
        QCOMPARE(packChatPropertiesIntoBits(properties), bits & 0x17FFLL);
    }

    void chatTypeAndRecordFlag_data()
    {
        QTest::addColumn<qlonglong>("bits");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("skipsMemberList");
        // The rows spell out a precedence: bit 1 makes a channel whatever bits 9 and 10 say, then
        // bit 10 makes a private chat, then bit 9 a single one, and without these three it is a
        // group. Bit 11 alone decides the last column and does not affect the type.
        QTest::newRow("nothing") << qlonglong(0) << int(CoreApi::Group) << false;
        QTest::newRow("only bit 11") << qlonglong(0x800) << int(CoreApi::Group) << true;
        QTest::newRow("bit 1") << qlonglong(0x2) << int(CoreApi::Channel) << false;
        QTest::newRow("bits 1 and 10") << qlonglong(0x402) << int(CoreApi::Channel) << false;
        QTest::newRow("bits 1, 9 and 10") << qlonglong(0x602) << int(CoreApi::Channel) << false;
        QTest::newRow("bits 9 and 10") << qlonglong(0x600) << int(CoreApi::Private) << false;
        QTest::newRow("bit 10") << qlonglong(0x400) << int(CoreApi::Private) << false;
        QTest::newRow("bit 9") << qlonglong(0x200) << int(CoreApi::Single) << false;
        QTest::newRow("bit 9 and 11") << qlonglong(0xA00) << int(CoreApi::Single) << true;
        // Clears bits 1, 9, 10, 11 and 12 and sets all others, so no remaining bit may influence
        // the type or the flag.
        QTest::newRow("other members and high bits") << qlonglong(~0x1E02LL) << int(CoreApi::Group) << false;
        QTest::newRow("every bit") << qlonglong(-1) << int(CoreApi::Channel) << true;
    }

    void chatTypeAndRecordFlag()
    {
        QFETCH(qlonglong, bits);
        QFETCH(int, type);
        QFETCH(bool, skipsMemberList);

        QCOMPARE(int(chatTypeFromPropertyBits(bits)), type);
        QCOMPARE(memberListSkippedByPropertyBits(bits), skipsMemberList);
    }

    void initChatWithPropertiesFillsFlagsHiddenAndType_data()
    {
        QTest::addColumn<qlonglong>("bits");
        QTest::addColumn<QList<int>>("flags");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("type");
        QTest::newRow("bits 1 and 10: a channel")
            << qlonglong(0x402) << QList<int> {1, 10} << false << int(CoreApi::Channel);
        // 0x1800 is bits 11 and 12: the first sets hidden and no member, the second sets member 11
        // and leaves hidden alone.
        QTest::newRow("bits 11 and 12: hidden and local")
            << qlonglong(0x1800) << QList<int> {11} << true << int(CoreApi::Group);
        QTest::newRow("only bit 11") << qlonglong(0x800) << QList<int> {} << true << int(CoreApi::Group);
        QTest::newRow("bits 9 and 10") << qlonglong(0x600) << QList<int> {9, 10} << false << int(CoreApi::Private);
        QTest::newRow("bit 9") << qlonglong(0x200) << QList<int> {9} << false << int(CoreApi::Single);
    }

    void initChatWithPropertiesFillsFlagsHiddenAndType()
    {
        QFETCH(qlonglong, bits);
        QFETCH(QList<int>, flags);
        QFETCH(bool, hidden);
        QFETCH(int, type);

        auto chat = std::make_shared<_Chat>();
        // The flags start as true and hidden as the opposite of the expected value, so a field the
        // function forgets to write is caught. The name is there to show that unrelated fields
        // survive.
        chat->properties = allSet(true);
        chat->hidden = !hidden;
        chat->chatName = QStringLiteral("kept");
        initChatWithProperties(chat, bits);
        QCOMPARE(setMembers(chat->properties), flags);
        QCOMPARE(chat->hidden, hidden);
        QCOMPARE(int(chat->type), type);
        QCOMPARE(chat->chatName, QStringLiteral("kept"));
    }

    void chatTypeNumbers()
    {
        // Reordering the enumerators would still compile but change their numbers, so each one is
        // checked against a literal.
        QCOMPARE(int(CoreApi::Single), 0);
        QCOMPARE(int(CoreApi::Group), 1);
        QCOMPARE(int(CoreApi::Private), 2);
        QCOMPARE(int(CoreApi::Channel), 3);
    }

    void builtinValues_data()
    {
        namespace bv = builtin_values;
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("key pairs renewed days before") << bv::accounts_model::autoGenerateNewKeyPairsDaysBefore << 10;
        QTest::newRow("contact small avatar") << bv::contacts_controller::smallAvatarByteSizeLimit << 58100;
        // 500 more than 1048576, so rounding the constant to the power of two fails the row.
        QTest::newRow("contact big avatar, not 1048576") << bv::contacts_controller::bigAvatarByteSizeLimit << 1049076;
        QTest::newRow("no contacts controller") << bv::contacts_controller::noContactsControllerLimit << -1;
        QTest::newRow("chat small avatar") << bv::chats_model::chatSmallAvatarByteSizeLimit << 58100;
        QTest::newRow("chat big avatar, not 1048576") << bv::chats_model::chatBigAvatarByteSizeLimit << 1049076;
        QTest::newRow("account storage") << bv::local_account_storage::version << 3;
        QTest::newRow("calls storage") << bv::local_calls_storage::version << 3;
        QTest::newRow("cached certificates storage") << bv::local_cached_certificates_storage::version << 2;
        QTest::newRow("cached requests storage") << bv::local_cached_requests_storage::version << 1;
        QTest::newRow("cached requests removed tag") << bv::local_cached_requests_storage::migrateRemovedTag << 0;
    }

    void builtinValues()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        QCOMPARE(value, expected);
    }

    void migrationSteps_data()
    {
        QTest::addColumn<int>("fromVersion");
        QTest::addColumn<bool>("clearsOutCache");
        QTest::addColumn<bool>("removesTagZero");
        // The version columns belong to two separate storages: versions 0 and 1 clear the
        // certificates' out cache, while version 0 alone removes the requests with tag zero.
        QTest::newRow("no stored version") << 0 << true << true;
        QTest::newRow("version 1") << 1 << true << false;
        QTest::newRow("version 2") << 2 << false << false;
        QTest::newRow("version 3") << 3 << false << false;
        // A negative version triggers neither step, so a plain "less than 2" or "less than 1" test
        // would not pass this row.
        QTest::newRow("negative") << -1 << false << false;
    }

    void migrationSteps()
    {
        QFETCH(int, fromVersion);
        QFETCH(bool, clearsOutCache);
        QFETCH(bool, removesTagZero);

        QCOMPARE(builtin_values::local_cached_certificates_storage::migrateClearsOutCache(fromVersion), clearsOutCache);
        QCOMPARE(builtin_values::local_cached_requests_storage::migrateRemovesTagZeroRequests(fromVersion),
                 removesTagZero);
    }
};

// The test class is declared in this .cpp file, so its generated moc code is included below, after
// the declaration it refers to.
ZORBEL_TEST(TstChatProperties)
#include "tst_chat_properties.moc"
