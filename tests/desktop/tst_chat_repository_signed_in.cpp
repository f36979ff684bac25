/*
 * Reads chats through a ChatRepository backed by a running core and holds the results against what
 * the core's chats interface reports. The tests depend on initTestCase, which brings the core up,
 * has the second user start both chats and waits until their ids and texts have arrived. After
 * that the tests only read the shared ids and start time, and each makes its own repository.
 * Direct reads of the core go through postSyncCall, whose results are used as soon as it returns.
 */
#include "chat_list_probes.h"
#include "repositories/chat_repository.h"
#include "signed_in_core.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDateTime>
#include <QTest>

#include <memory>

using zorbel::test::op;

namespace chat_repository_signed_in_test {

const QString kChatRepositorySignedInGroupName = QStringLiteral("Reading club");
const QString kText = QStringLiteral("Are you coming on Friday?");
const QString kGroupText = QStringLiteral("First chapter by Sunday");

} // namespace chat_repository_signed_in_test

using namespace chat_repository_signed_in_test;

// The chat repository over the real core of a signed-in account against the test service, with
// two chats that another user (a headless client) started: a single chat with a text in it and a
// group. The records, the full chat list with its dates and the filtered list come from the core.
class TstChatRepositorySignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One second of slack for stamps cut to whole seconds: with a start at 10:00:05.700, a
        // chat stamped 10:00:05.000 still lies after the limit of 10:00:04.700.
        startedAt_ = QDateTime::currentDateTimeUtc().addSecs(-1);
        // A failed check in initTestCase makes Qt Test skip the test functions, so they can rely
        // on the core and on both ids.
        QVERIFY2(core_.bringUp(), qPrintable(core_.failure()));
        bob_ = core_.signedUpClient(QStringLiteral("bob"));
        QVERIFY2(bob_, qPrintable(core_.failure()));
        const qint64 bobChat = bob_->openChat(core_.login());
        QVERIFY2(bobChat != 0, qPrintable(bob_->errorText()));
        // The chat id goes out as a double because JSON numbers in Qt are doubles. This id is the
        // one the other client uses, and the tests do not use it for this account.
        const QJsonObject sent
            = bob_->command(op("send", {{QStringLiteral("chat"), double(bobChat)}, {QStringLiteral("text"), kText}}),
                            SignedInCore::kAnswerMs);
        QVERIFY2(sent.contains(QStringLiteral("message")), qPrintable(bob_->errorText()));
        QVERIFY2(core_.groupStartedBy(*bob_, kChatRepositorySignedInGroupName, kGroupText) != 0,
                 qPrintable(core_.failure()));

        // The account's own ids of both chats, once the text and the group have reached it.
        chats_ = core_.api()->createChatsManager();
        QVERIFY(chats_);
        // Looks again until both chats are listed and each holds a text, or the time is up. The
        // message then shows which id is still 0.
        QVERIFY2(QTest::qWaitFor(
                     [this] {
                         // The members can be written from this lambda because the caller waits
                         // for it to end. hasText() makes a synchronous call of its own, so it
                         // runs after this one and not inside it.
                         postSyncCall(chats_.get(), [this] {
                             for (const qint64 id : chats_->getChatsList()) {
                                 const CoreApi::ChatTypeResult type = chats_->getChatType(id);
                                 if (type.value == CoreApi::Group)
                                     group_ = id;
                                 else if (type.value == CoreApi::Single)
                                     single_ = id;
                             }
                         });
                         return group_ != 0 && single_ != 0 && hasText(single_) && hasText(group_);
                     },
                     SignedInCore::kAnswerMs),
                 qPrintable(QStringLiteral("single %1, group %2").arg(single_).arg(group_)));
    }

    void cleanupTestCase()
    {
        // Let go here, while the core that made it is still up; core_ itself lives until the test
        // object is destroyed.
        chats_.reset();
        // cleanupTestCase also runs after a failed setup, when there may be no client yet.
        if (bob_)
            bob_->quit();
    }

    void recordsLoadFromTheCore()
    {
        ChatRepository repository(core_.api());
        const QSharedPointer<Chat> group = repository.getChatById(group_);
        const QSharedPointer<Chat> single = repository.getChatById(single_);
        // getChatById() hands out the records before their data is there; load() starts the
        // filling, and the fields below are read only once both report that they are loaded.
        repository.load(group);
        repository.load(single);
        QTRY_VERIFY_WITH_TIMEOUT(group->isLoaded() && single->isLoaded(), SignedInCore::kAnswerMs);
        QCOMPARE(group->getType(), Chat::GroupChat);
        QCOMPARE(group->getName(), kChatRepositorySignedInGroupName);
        // The other user, who started the group, and this account.
        QCOMPARE(group->membersCount(), 2);
        QVERIFY(group->findMemberById(core_.selfContactId()).contactId == core_.selfContactId());
        QCOMPARE(single->getType(), Chat::SingleChat);
        // A single chat goes by the other side's name, so this account's own display name would be
        // wrong here.
        QVERIFY(single->getName() != core_.displayName());
        QVERIFY(!single->getName().isEmpty());
        QVERIFY(single->getCreationDateTime() >= startedAt_);
    }

    void fullListInOrderWithBothDates()
    {
        ChatRepository repository(core_.api());
        MetaInfoProbe provider;
        repository.load(&provider);
        // load() returns before the answer is in, so the rows may be read only after the wait that
        // follows.
        QVERIFY(provider.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(provider.isLoaded(), SignedInCore::kAnswerMs);

        QList<qint64> listed;
        postSyncCall(chats_.get(), [&] { listed = chats_->getChatsList(); });
        QList<qint64> answered;
        for (const ChatMetaInfoDTO &row : qAsConst(provider.rows))
            answered.append(row.id);
        // Lists compare element by element, so the same ids in another order would fail too.
        QCOMPARE(answered, listed);
        QVERIFY(answered.contains(single_));
        QVERIFY(answered.contains(group_));

        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(1);
        for (const ChatMetaInfoDTO &row : qAsConst(provider.rows)) {
            // Any other chat in the list is passed over, since the test knows no time limits for
            // its dates.
            if (row.id != single_ && row.id != group_)
                continue;
            // The result is checked before the value, as a date is meaningful only when the core
            // answered Ok.
            QCOMPARE(row.creationDateTime.result, CoreApi::APIResult::Ok);
            const QDateTime created = row.creationDateTime.value;
            QVERIFY2(created >= startedAt_ && created <= now, qPrintable(created.toString(Qt::ISODateWithMs)));
            QCOMPARE(row.lastMessageDateTime.result, CoreApi::APIResult::Ok);
            const QDateTime last = row.lastMessageDateTime.value;
            // A member's core makes the chat when its first text arrives, so that text may be older.
            QVERIFY2(last >= startedAt_ && last <= now, qPrintable(last.toString(Qt::ISODateWithMs)));
        }
    }

    void filteredQueryAnswersThePartOfAName_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // This filter starts in the middle of "Reading" and runs over the space into "club", so a
        // match on word beginnings would not be enough.
        QTest::newRow("part of the group's name") << QStringLiteral("ading cl") << QStringLiteral("group");
        QTest::newRow("in another case") << QStringLiteral("READING") << QStringLiteral("group");
        QTest::newRow("nothing answers") << QStringLiteral("no such chat anywhere") << QString();
    }

    void filteredQueryAnswersThePartOfAName()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        ChatRepository repository(core_.api());
        FilteredListProbe provider;
        provider.filter = filter;
        repository.load(&provider);
        // A filter that matches nothing still has to bring one answer, with an empty list; silence
        // would run into the timeout.
        QTRY_COMPARE_WITH_TIMEOUT(provider.answers.size(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(provider.answers.first().first, filter);
        // The word in the expected column only marks that the group should be found. The
        // comparison is with the full list, so the single chat must not turn up beside it.
        const QList<long long> wanted = expected.isEmpty() ? QList<long long>() : QList<long long> {group_};
        QCOMPARE(provider.answers.first().second, wanted);
    }

    void filteredQueryFindsTheSingleChatByItsName()
    {
        QString name;
        postSyncCall(chats_.get(), [&] { name = chats_->getChatName(single_).value; });
        // The filter is the name without its first character, so two characters are the least that
        // leave something to search for: "Al" gives "l", while "A" would give an empty filter.
        QVERIFY(name.size() >= 2);
        ChatRepository repository(core_.api());
        FilteredListProbe provider;
        provider.filter = name.mid(1);
        repository.load(&provider);
        QTRY_COMPARE_WITH_TIMEOUT(provider.answers.size(), 1, SignedInCore::kAnswerMs);
        QVERIFY2(provider.answers.first().second.contains(single_), qPrintable(name));
        QVERIFY(!provider.answers.first().second.contains(group_));
    }

private:
    // Whether the chat holds a text (not only the service's mark of its creation).
    bool hasText(qint64 chatId) const
    {
        // Stays false for an empty chat and for one with messages of other types only. The lambda
        // may write to this local by reference because postSyncCall returns after it has run.
        bool found = false;
        postSyncCall(chats_.get(), [&] {
            const CoreApi::MessagesIdsResult page = chats_->getChatMessagesIds(chatId, 0, 100);
            for (const qint64 id : page.messagesIds) {
                if (chats_->getMessageMimeTypeEnum(id).mimeType == CoreApi::MessageMimeType::TextMessage)
                    found = true;
            }
        });
        return found;
    }

    // Declared first and so destroyed last, after the client and the chats interface that depend
    // on it.
    SignedInCore core_;
    std::unique_ptr<zorbel::test::E2eClient> bob_;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    QDateTime startedAt_;
    // 0 in either id means that the chat has not been seen yet; initTestCase waits for both to
    // change.
    qint64 single_ = 0;
    qint64 group_ = 0;
};

ZORBEL_TEST(TstChatRepositorySignedIn)
#include "tst_chat_repository_signed_in.moc"
