/*
 * Builds core answers by hand, each a result code paired with a value, passes them to Mapper and
 * reads the chat, contact or file record back through its getters. The update functions are
 * checked both for what they store and for the bool they return, which for most fields depends on
 * the record's earlier value, so the order of calls within a test matters. The map overloads take
 * a whole snapshot and end in a loaded or an error state. Where a debug check is expected, a
 * StderrCapture opened before the call collects its lines for counting.
 */
#include "repositories/mapper.h"
#include "stderr_capture.h"
#include "test_registry.h"
#include "utils/core_utils.h"

#include <QTest>
#include <QUrlQuery>

namespace {

using CoreApi::APIResult;

// Ok is the code under which an answer's value counts. The other two stand for failure, and
// failedAnswersClearFields runs with both to show that the mapper treats them alike.
const APIResult kMapperOk = APIResult::Ok;
const APIResult kUnknown = APIResult::InvalidId;
const APIResult kNoCredential = APIResult::NoRegisteredCredential;

// The code is separate from the role and text so that a failed answer can still carry a payload.
// members() uses this to show that "lost" and its Admin role are dropped when the code is not Ok.
CoreApi::ChatMemberInfoResult info(APIResult code, CoreApi::ChatMemberRole role, const QString &text)
{
    return {code, CoreApi::ChatMemberInfo {role, text}};
}

// The encryption flag has the opposite sense on the two sides: the answer says isUnencrypted, the
// chat says getEncrypted. Passing true here therefore makes getEncrypted() return false.
CoreApi::ChatTypeResultV2 typeAnswer(APIResult code, CoreApi::ChatType type, bool unencrypted, bool freeToJoin)
{
    CoreApi::ChatTypeResultV2 answer;
    answer.result = code;
    answer.type = type;
    answer.properties.isUnencrypted = unencrypted;
    answer.properties.isFreeToJoin = freeToJoin;
    return answer;
}

// Mapper::map accepts only a chat that is already marked as loading. Without markLoading() the
// chat would end in the error state with "Invalid chat state", as mapRefusals shows.
QSharedPointer<Chat> loadingChat(qint64 id)
{
    auto chat = QSharedPointer<Chat>::create(id);
    chat->markLoading();
    return chat;
}

// A snapshot of a chat the core knows, every answer Ok.
ChatDTO knownChat(qint64 id)
{
    ChatDTO data;
    data.id = id;
    data.type = typeAnswer(kMapperOk, CoreApi::ChatType::Group, false, false);
    data.name = {kMapperOk, QStringLiteral("Team")};
    data.avatarEmpty = {kMapperOk, false};
    data.unreadMessageCount = {kMapperOk, 4};
    data.unreadMentionCount = {kMapperOk, 1};
    data.muted = {kMapperOk, true};
    data.joined = {kMapperOk, true};
    // Kind 1 makes the following id a reply target, so this draft reads back with replyId 7.
    data.draft = {kMapperOk, CoreApi::ChatDraftV2 {QStringLiteral("hi"), 1, 7, QByteArray("[]")}};
    // Ids and infos are matched by position: 11 gets Admin with "boss", 12 gets PendingUser. Both
    // lists must keep the same length, otherwise updateChatMembers refuses them.
    data.members = {kMapperOk, {11, 12}};
    data.memberInfos = {info(kMapperOk, CoreApi::ChatMemberRole::Admin, QStringLiteral("boss")),
                        info(kMapperOk, CoreApi::ChatMemberRole::PendingUser, QString())};
    data.creationDateTime = {kMapperOk, QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC)};
    return data;
}

QString avatarKind(const QUrl &url)
{
    return url.scheme() + QLatin1String("://") + url.host() + url.path() + QLatin1Char('?')
        + QUrlQuery(url).queryItemValue(QStringLiteral("id"));
}

} // namespace

// QTest data columns and QFETCH keep values in the meta-type system, which has to know this enum
// for memberRoles. The macro specialises a template and so must stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Chat::ContactRole)

// The mapper from the core's answers to the chat, contact and file records: what counts of a failed
// answer, which updates report a change, and the states that map leaves.
class TstMapper : public QObject
{
    Q_OBJECT

private slots:
    // The steps build on each other. The first call stores Group with both flags set, so the
    // second can show that flags alone are not taken over. The third changes the type, and only
    // then do the new flags reach the chat.
    void typeChangesOnlyWithTheType()
    {
        auto chat = QSharedPointer<Chat>::create(1);
        QVERIFY(Mapper::updateChatType(chat, typeAnswer(kMapperOk, CoreApi::ChatType::Group, true, true)));
        QCOMPARE(chat->getType(), Chat::GroupChat);
        QVERIFY(!chat->getEncrypted());
        QVERIFY(chat->isFreeToJoin());
        // The same type with other flags: nothing moves, the flags included.
        QVERIFY(!Mapper::updateChatType(chat, typeAnswer(kMapperOk, CoreApi::ChatType::Group, false, false)));
        QVERIFY(!chat->getEncrypted());
        QVERIFY(chat->isFreeToJoin());
        // A failed answer is type 0 with the answer's flags, all false.
        QVERIFY(Mapper::updateChatType(chat, typeAnswer(kUnknown, CoreApi::ChatType::Channel, false, false)));
        QCOMPARE(chat->getType(), Chat::SingleChat);
        QVERIFY(chat->getEncrypted());
        QVERIFY(!chat->isFreeToJoin());
    }

    void failedAnswersClearFields_data()
    {
        QTest::addColumn<APIResult>("code");
        QTest::newRow("unknown id") << kUnknown;
        QTest::newRow("no registered credential") << kNoCredential;
    }

    // Name, mute, unread count, date and draft are first given values that differ from the cleared
    // ones, because an update that finds nothing to change would return false. Each answer also
    // carries a usable value, such as "ignored" or 9, to prove that a failed code discards it.
    void failedAnswersClearFields()
    {
        QFETCH(APIResult, code);
        auto chat = QSharedPointer<Chat>::create(2);
        chat->setName(QStringLiteral("old"));
        chat->setMuted(true);
        chat->setUnreadMessageCount(3);
        chat->setCreationDateTime(QDateTime::fromMSecsSinceEpoch(5));
        Draft draft;
        draft.text = QStringLiteral("draft");
        draft.replyId = 4;
        chat->setDraft(draft);
        QVERIFY(Mapper::updateChatName(chat, {code, QStringLiteral("ignored")}));
        QVERIFY(chat->getName().isNull());
        QVERIFY(Mapper::updateChatMuted(chat, {code, true}));
        QVERIFY(!chat->getMuted());
        QVERIFY(Mapper::updateChatUnreadMessageCount(chat, {code, 9}, {code, 9}));
        QCOMPARE(chat->getUnreadMessageCount(), 0);
        QVERIFY(Mapper::updateChatCreationDateTime(chat, {code, QDateTime::currentDateTime()}));
        QVERIFY(!chat->getCreationDateTime().isValid());
        QVERIFY(Mapper::updateChatDraft(chat, {code, CoreApi::ChatDraftV2 {QStringLiteral("x"), 1, 8, "e"}}));
        QCOMPARE(chat->getDraft(), Draft());
        // No joined value is set beforehand, since this update returns true whether or not the
        // value moves.
        QVERIFY(Mapper::updateChatJoined(chat, {code, true}));
        QVERIFY(!chat->joined());
    }

    void updatesReportOnlyRealChanges()
    {
        auto chat = QSharedPointer<Chat>::create(3);
        // The string is empty but not null. QString comparison does not tell the two apart, so for
        // a new chat this is no change.
        QVERIFY(!Mapper::updateChatName(chat, {kMapperOk, QString(QLatin1String(""))}));
        QVERIFY(Mapper::updateChatName(chat, {kMapperOk, QStringLiteral("n")}));
        QVERIFY(!Mapper::updateChatName(chat, {kMapperOk, QStringLiteral("n")}));
        QVERIFY(!Mapper::updateChatMuted(chat, {kMapperOk, false}));
        QVERIFY(!Mapper::updateChatUnreadMessageCount(chat, {kMapperOk, 0}, {kMapperOk, 0}));
        // Only the mention count moves: both are set and the change is reported.
        QVERIFY(Mapper::updateChatUnreadMessageCount(chat, {kMapperOk, 0}, {kMapperOk, 2}));
        QCOMPARE(chat->getUnreadMentionCount(), 2);
        // A failed date becomes an invalid one, which a new chat already has. Failure by itself is
        // not reported as a change, only a different value is.
        QVERIFY(!Mapper::updateChatCreationDateTime(chat, {kUnknown, {}}));
        // These always report.
        QVERIFY(Mapper::updateChatJoined(chat, {kMapperOk, false}));
        QVERIFY(Mapper::updateChatDraft(chat, {kMapperOk, {}}));
        QVERIFY(Mapper::updateChatAvatarUrl(chat, {kMapperOk, true}));
    }

    void chatAvatar_data()
    {
        QTest::addColumn<APIResult>("code");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("hasUrl");
        QTest::newRow("empty avatar") << kMapperOk << true << false;
        QTest::newRow("an avatar") << kMapperOk << false << true;
        // A failed answer is handled as if the chat had an avatar, even though its value says
        // empty. Contacts go the other way: in contactAvatar a failed answer leaves no URL.
        QTest::newRow("failed answer") << kUnknown << true << true;
    }

    void chatAvatar()
    {
        QFETCH(APIResult, code);
        QFETCH(bool, empty);
        QFETCH(bool, hasUrl);
        auto chat = QSharedPointer<Chat>::create(21);
        QVERIFY(Mapper::updateChatAvatarUrl(chat, {code, empty}));
        const QUrl first = chat->getAvatarUrl();
        QCOMPARE(!first.isEmpty(), hasUrl);
        // Without a URL there is nothing to compare, and a second update would not have to give a
        // new one.
        if (!hasUrl)
            return;
        QCOMPARE(avatarKind(first), QStringLiteral("image://zorbel/chat?21"));
        // The same answer is applied again and must yield a different URL, so the URL cannot serve
        // as a stable key for the avatar.
        Mapper::updateChatAvatarUrl(chat, {code, empty});
        QVERIFY(chat->getAvatarUrl() != first);
    }

    // The id in the answer is 7 in each row, and the kind decides where it goes: 1 puts it in
    // replyId, 2 in editId. For 0 and for the unlisted 5 it is dropped and both fields stay 0.
    void draftKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<qint64>("editId");
        QTest::newRow("reply") << 1 << qint64(7) << qint64(0);
        QTest::newRow("edit") << 2 << qint64(0) << qint64(7);
        QTest::newRow("plain") << 0 << qint64(0) << qint64(0);
        QTest::newRow("unknown kind") << 5 << qint64(0) << qint64(0);
    }

    void draftKinds()
    {
        QFETCH(int, kind);
        QFETCH(qint64, replyId);
        QFETCH(qint64, editId);
        auto chat = QSharedPointer<Chat>::create(4);
        Mapper::updateChatDraft(chat,
                                {kMapperOk, CoreApi::ChatDraftV2 {QStringLiteral("t"), kind, 7, QByteArray("[1]")}});
        QCOMPARE(chat->getDraft().replyId, replyId);
        QCOMPARE(chat->getDraft().editId, editId);
        // The text and its entities are kept whatever the kind, so an unknown kind loses only the
        // link to a message, not what was typed.
        QCOMPARE(chat->getDraft().text, QStringLiteral("t"));
        QCOMPARE(chat->getDraft().textEntities, QByteArray("[1]"));
    }

    void memberRoles_data()
    {
        QTest::addColumn<int>("coreRole");
        QTest::addColumn<Chat::ContactRole>("role");
        QTest::addColumn<bool>("checkFails");
        QTest::newRow("admin") << 0 << Chat::Admin << false;
        QTest::newRow("user") << 1 << Chat::User << false;
        QTest::newRow("excluded") << 2 << Chat::Excluded << false;
        QTest::newRow("pending") << 3 << Chat::PendingUser << false;
        // 0 to 3 are the handled roles, so 4 and -1 test both edges. Each maps to UnknownRole and
        // writes one check line.
        QTest::newRow("above the range") << 4 << Chat::UnknownRole << true;
        QTest::newRow("negative") << -1 << Chat::UnknownRole << true;
    }

    void memberRoles()
    {
        QFETCH(int, coreRole);
        QFETCH(Chat::ContactRole, role);
        QFETCH(bool, checkFails);
        // The capture has to exist before the mapping runs, or the check line would be missed. The
        // test carries on after the failed check, so it relies on the check logging rather than
        // ending the process.
        StderrCapture capture;
        QCOMPARE(mapFromResult(CoreApi::ChatMemberRole(coreRole)), role);
        const QStringList checks = capture.dcheckLines();
        QCOMPARE(checks.size(), checkFails ? 1 : 0);
        if (checkFails)
            QVERIFY(checks.first().contains(QLatin1String("Some new chat member role not handled in switch")));
    }

    // The calls share one chat and depend on its current members: two are stored, the same two are
    // no change, a mismatched list is refused, and a failed list empties it.
    void members()
    {
        auto chat = QSharedPointer<Chat>::create(5);
        const QList<CoreApi::ChatMemberInfoResult> infos {
            info(kMapperOk, CoreApi::ChatMemberRole::Admin, QStringLiteral("boss")),
            info(kUnknown, CoreApi::ChatMemberRole::Admin, QStringLiteral("lost"))};
        QVERIFY(Mapper::updateChatMembers(chat, {kMapperOk, {11, 12}}, infos));
        QCOMPARE(chat->membersCount(), 2);
        QCOMPARE(chat->getMembers().at(0).role, Chat::Admin);
        QCOMPARE(chat->getMembers().at(0).comment, QStringLiteral("boss"));
        // A failed info is a plain user with an empty, not null, comment.
        QCOMPARE(chat->getMembers().at(1).role, Chat::User);
        QVERIFY(chat->getMembers().at(1).comment.isEmpty());
        QVERIFY(!chat->getMembers().at(1).comment.isNull());
        // Repeating the call also compares the member made from the failed info, so the fallback
        // role and comment must come out equal each time for this to return false.
        QVERIFY(!Mapper::updateChatMembers(chat, {kMapperOk, {11, 12}}, infos));
        // Three ids, two infos: the check fails and the members stay.
        StderrCapture capture;
        // The false result here means refusal, whereas above it meant no change. The member count
        // and the check line tell the two apart.
        QVERIFY(!Mapper::updateChatMembers(chat, {kMapperOk, {11, 12, 13}}, infos));
        QCOMPARE(chat->membersCount(), 2);
        const QStringList checks = capture.dcheckLines();
        QCOMPARE(checks.size(), 1);
        QVERIFY(checks.first().contains(QLatin1String("Must have same size")));
        // The path has no file extension, so the check may be raised from any file whose path
        // begins this way.
        QVERIFY(checks.first().contains(QLatin1String("client-desktop/src/repositories/mapper")));
        // A failed id list is an empty one.
        QVERIFY(Mapper::updateChatMembers(chat, {kUnknown, {11}}, {}));
        QCOMPARE(chat->membersCount(), 0);
    }

    void mapFillsALoadingChat()
    {
        const auto chat = loadingChat(6);
        Mapper::map(chat, knownChat(6));
        QVERIFY(chat->isLoaded());
        QCOMPARE(chat->getType(), Chat::GroupChat);
        // knownChat passes false for isUnencrypted, which reads back as encrypted.
        QVERIFY(chat->getEncrypted());
        QCOMPARE(chat->getName(), QStringLiteral("Team"));
        QVERIFY(!chat->getAvatarUrl().isEmpty());
        QCOMPARE(chat->getUnreadMessageCount(), 4);
        QCOMPARE(chat->getUnreadMentionCount(), 1);
        QVERIFY(chat->getMuted());
        QVERIFY(chat->joined());
        QCOMPARE(chat->getDraft().replyId, qint64(7));
        QCOMPARE(chat->membersCount(), 2);
        QCOMPARE(chat->getMembers().at(1).role, Chat::PendingUser);
        QCOMPARE(chat->getCreationDateTime(), QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    }

    // The two refusals differ in kind. Mapping a chat that is not loading is a misuse by the
    // caller and trips a debug check, while an unknown id is an ordinary answer and sets only the
    // error.
    void mapRefusals_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<APIResult>("typeCode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("checks");
        QTest::newRow("not loading") << false << kMapperOk << "Invalid chat state" << 1;
        QTest::newRow("unknown id") << true << kUnknown << "Invalid chat id" << 0;
    }

    void mapRefusals()
    {
        QFETCH(bool, loading);
        QFETCH(APIResult, typeCode);
        QFETCH(QString, error);
        QFETCH(int, checks);
        auto chat = QSharedPointer<Chat>::create(7);
        chat->setName(QStringLiteral("kept"));
        if (loading)
            chat->markLoading();
        ChatDTO data = knownChat(7);
        // Only the type answer's code is replaced and the others stay Ok, so the type answer alone
        // decides whether the chat id counts as known.
        data.type.result = typeCode;
        StderrCapture capture;
        Mapper::map(chat, data);
        QVERIFY(chat->isError());
        QCOMPARE(chat->errorText(), error);
        // The snapshot holds the name "Team" and two members. The old name and the count of 0 show
        // that a refused map writes none of these instead of stopping halfway.
        QCOMPARE(chat->getName(), QStringLiteral("kept"));
        QCOMPARE(chat->membersCount(), 0);
        QCOMPARE(capture.dcheckLines().size(), checks);
    }

    // For a null pointer the update functions return false. The map calls return nothing to check,
    // so for them the test passes by getting through without a crash.
    void nullRecordsAreLeftAlone()
    {
        const QSharedPointer<Chat> chat;
        QVERIFY(!Mapper::updateChatAvatarUrl(chat, {kMapperOk, false}));
        QVERIFY(!Mapper::updateChatJoined(chat, {kMapperOk, true}));
        QVERIFY(!Mapper::updateChatMembers(chat, {kMapperOk, {1}}, {}));
        Mapper::map(chat, knownChat(1));
        const QSharedPointer<Contact> contact;
        QVERIFY(!Mapper::updateContactCredentials(contact, {}));
        Mapper::map(contact, ContactDTO());
        Mapper::map(QSharedPointer<FileInfo>(), CoreApi::FileInfo());
    }

    // The cleaned column tells whether the display-name cleanup is expected to alter the text: a
    // tab inside the name and a run of 60 letters are altered, "Ann Lee" is not.
    void contactNames_data()
    {
        QTest::addColumn<APIResult>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cleaned");
        QTest::newRow("plain") << kMapperOk << "Ann Lee" << false;
        QTest::newRow("control character") << kMapperOk << QStringLiteral("Ann\tLee") << true;
        QTest::newRow("too long") << kMapperOk << QString(60, QLatin1Char('a')) << true;
        QTest::newRow("failed") << kNoCredential << "Ann" << false;
    }

    void contactNames()
    {
        QFETCH(APIResult, code);
        QFETCH(QString, name);
        QFETCH(bool, cleaned);
        auto contact = QSharedPointer<Contact>::create(8);
        Mapper::updateContactName(contact, {code, name});
        Mapper::updateContactCompanyName(contact, {code, name});
        QString expected = code == kMapperOk ? name : QString();
        // The expected text comes from the cleanup helper itself, so the exact cleaned form is not
        // fixed here. The comparison with the raw name further down makes sure that the helper did
        // change what it should.
        CoreUtils::adjustDisplayName(expected);
        QCOMPARE(contact->getDisplayName(), expected);
        QCOMPARE(contact->getCompanyName(), expected);
        QCOMPARE(contact->getDisplayName() != name, cleaned || code != kMapperOk);
        // The raw name is sent again and must count as no change. This holds only if the mapper
        // cleans before it compares; otherwise "Ann\tLee" would differ from the stored name on
        // every update.
        QVERIFY(!Mapper::updateContactName(contact, {code, name}));
    }

    void contactAvatar_data()
    {
        QTest::addColumn<APIResult>("code");
        QTest::addColumn<bool>("hasAvatar");
        QTest::addColumn<bool>("hasUrl");
        QTest::newRow("an avatar") << kMapperOk << true << true;
        QTest::newRow("none") << kMapperOk << false << false;
        // The value says there is an avatar, but a failed code overrules it and the URL stays
        // empty.
        QTest::newRow("failed answer") << kUnknown << true << false;
    }

    void contactAvatar()
    {
        QFETCH(APIResult, code);
        QFETCH(bool, hasAvatar);
        QFETCH(bool, hasUrl);
        auto contact = QSharedPointer<Contact>::create(31);
        QVERIFY(Mapper::updateContactHasAvatar(contact, {code, hasAvatar}));
        QCOMPARE(!contact->getAvatarUrl().isEmpty(), hasUrl);
        if (hasUrl)
            QCOMPARE(avatarKind(contact->getAvatarUrl()), QStringLiteral("image://zorbel/contact?31"));
    }

    void credentials()
    {
        auto contact = QSharedPointer<Contact>::create(9);
        contact->setPhoneNumber(QStringLiteral("old"));
        using CoreApi::CredentialType;
        // The order matters: of the two Email entries the later one wins, giving b@x. The Unknown
        // entry and the out-of-range type 7 are passed over without disturbing the others.
        const QList<CoreApi::Credential> list {{CredentialType::Email, QStringLiteral("a@x")},
                                               {CredentialType::Unknown, QStringLiteral("hash")},
                                               {CredentialType(7), QStringLiteral("odd")},
                                               {CredentialType::Username, QStringLiteral("ann")},
                                               {CredentialType::Email, QStringLiteral("b@x")}};
        QVERIFY(Mapper::updateContactCredentials(contact, {kMapperOk, list}));
        QCOMPARE(contact->email(), QStringLiteral("b@x"));
        QCOMPARE(contact->username(), QStringLiteral("ann"));
        // The list has no phone entry, so the old number is cleared. The credentials replace the
        // former set instead of being merged into it.
        QVERIFY(contact->phoneNumber().isNull());
        // The full list is passed again, but with a failed code it counts as empty and all the
        // stored credentials go.
        QVERIFY(Mapper::updateContactCredentials(contact, {kUnknown, list}));
        QVERIFY(contact->email().isNull());
        QVERIFY(contact->username().isNull());
    }

    void mapContact()
    {
        auto contact = QSharedPointer<Contact>::create(10);
        ContactDTO data;
        data.contactId = 10;
        data.name = {kMapperOk, QStringLiteral("Ann")};
        data.blocked = {kMapperOk, true};
        data.inContactList = {kMapperOk, true};
        // Not loading first: the contact's map does not mind.
        Mapper::map(contact, data);
        QVERIFY(contact->isLoaded());
        QCOMPARE(contact->getDisplayName(), QStringLiteral("Ann"));
        QVERIFY(contact->isBlocked());
        QVERIFY(contact->getInContactListFlag());
        // The name answer decides whether the contact id is valid. Blocked changes to false in the
        // same snapshot with an Ok code, and the contact still being blocked afterwards shows that
        // the map stopped before applying it.
        data.name.result = kUnknown;
        data.blocked = {kMapperOk, false};
        Mapper::map(contact, data);
        QVERIFY(contact->isError());
        QCOMPARE(contact->errorText(), QStringLiteral("Invalid contact id"));
        QVERIFY(contact->isBlocked());
    }

    void mapFile_data()
    {
        QTest::addColumn<bool>("hasThumbnail");
        QTest::newRow("with a thumbnail") << true;
        QTest::newRow("without") << false;
    }

    void mapFile()
    {
        QFETCH(bool, hasThumbnail);
        auto file = QSharedPointer<FileInfo>::create(41);
        CoreApi::FileInfo info;
        // This id deliberately differs from the record's own 41. The thumbnail URL checked at the
        // end carries 41, so it is built from the record and not from the answer.
        info.id = 99;
        info.name = QStringLiteral("a.txt");
        info.type = QStringLiteral("text/plain");
        info.dateTimeCreate = QDateTime::fromMSecsSinceEpoch(77, Qt::UTC);
        info.size = 12;
        info.isFolder = true;
        info.initiatorId = 5;
        info.messageId = 6;
        info.hasThumbnail = hasThumbnail;
        Mapper::map(file, info);
        QVERIFY(file->isLoaded());
        QCOMPARE(file->getName(), info.name);
        QCOMPARE(file->getType(), info.type);
        // The core's creation time is what the record reports as last modified.
        QCOMPARE(file->getLastModified(), info.dateTimeCreate);
        QCOMPARE(file->getSize(), qint64(12));
        QVERIFY(file->getIsFolder());
        QCOMPARE(file->getInitiatorId(), qint64(5));
        QCOMPARE(file->messageId_, qint64(6));
        QCOMPARE(file->getThumbnailUrl().isEmpty(), !hasThumbnail);
        if (hasThumbnail)
            QCOMPARE(avatarKind(file->getThumbnailUrl()), QStringLiteral("image://zorbel/file?41"));
    }
};

// The class is defined in this source file, so its moc output is included right after it, where
// the full type is visible. Without that include the meta-object behind Q_OBJECT would be
// undefined and the program would not link.
ZORBEL_TEST(TstMapper)
#include "tst_mapper.moc"
