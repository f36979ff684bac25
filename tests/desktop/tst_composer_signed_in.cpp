/*
 * Runs the composer's helpers against a live signed-in core instead of a fake. One SignedInCore is
 * brought up before the first test and shared by both. The mentions test also signs up two
 * headless clients, has one of them create a group that includes the account, and waits until the
 * account's own core lists it before asking ChatService for suggestions. Answers come
 * asynchronously, so the waits are bounded by SignedInCore::kAnswerMs.
 */
#include "qmlhost/share_helper.h"
#include "services/chat_service.h"
#include "signed_in_core.h"
#include "test_registry.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QTest>

#include <algorithm>
#include <memory>

using zorbel::test::op;

namespace composer_signed_in_test {

const QString kComposerGroupName = QStringLiteral("Trio");

} // namespace composer_signed_in_test

using namespace composer_signed_in_test;

// The composer's helpers over the real core of a signed-in account against the test service: the
// share helper's limits as the live core gives them, and the mention suggestions in a group of
// three that another user (a headless client) started.
class TstComposerSignedIn : public QObject
{
    Q_OBJECT

private slots:
    // When bring-up fails, Qt Test runs none of the test functions, so they may rely on a
    // signed-in core.
    void initTestCase() { QVERIFY2(core_.bringUp(), qPrintable(core_.failure())); }

    void cleanupTestCase()
    {
        chats_.reset();
        for (auto *client : {ann_.get(), bob_.get()}) {
            if (client)
                client->quit();
        }
    }

    void theShareLimitsAreTheLiveCores()
    {
        const auto api = core_.api();
        ChatService service([api] { return api->createChatsManager(); });
        ShareHelper helper([&service]() -> IChatService * { return &service; });
        // The limit is polled because the first reads may come before the core has answered;
        // 209715200 is 200 * 1024 * 1024. The count below is compared without a wait.
        QTRY_COMPARE_WITH_TIMEOUT(helper.maxFileSize(), qint64(209715200), SignedInCore::kAnswerMs);
        QCOMPARE(helper.maxFilesCount(), 50);
    }

    void mentionsAreSuggestedFromTheGroupsMembers()
    {
        bob_ = core_.signedUpClient(QStringLiteral("bob"));
        QVERIFY2(bob_, qPrintable(core_.failure()));
        ann_ = core_.signedUpClient(QStringLiteral("ann"));
        QVERIFY2(ann_, qPrintable(core_.failure()));
        const QJsonObject made
            = ann_->command(op("create_group",
                               {{QStringLiteral("name"), kComposerGroupName},
                                {QStringLiteral("members"), QJsonArray {core_.login(), QStringLiteral("bob")}}}),
                            SignedInCore::kAnswerMs);
        // JSON numbers are doubles, hence the conversion. A reply without "chat" reads as 0, which
        // the next line takes as failure. This is Ann's id of the group; the account looks up its
        // own by name further down.
        const qint64 annGroup = qint64(made.value(QStringLiteral("chat")).toDouble());
        QVERIFY2(annGroup != 0, qPrintable(ann_->errorText()));
        const QJsonObject sent = ann_->command(
            op("send",
               {{QStringLiteral("chat"), double(annGroup)}, {QStringLiteral("text"), QStringLiteral("Hi all")}}),
            SignedInCore::kAnswerMs);
        QVERIFY2(sent.contains(QStringLiteral("message")), qPrintable(ann_->errorText()));

        // The account's own id of the group, once it knows all three members.
        chats_ = core_.api()->createChatsManager();
        qint64 group = 0;
        QList<qint64> members;
        // Each poll repeats the whole lookup, since the group may be listed before its members are
        // known: with two members so far, group is set but the wait goes on.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         postSyncCall(chats_.get(), [&] {
                             for (const qint64 id : chats_->getChatsList()) {
                                 if (chats_->getChatName(id).value == kComposerGroupName) {
                                     group = id;
                                     members = chats_->getChatMembersList(id).value;
                                 }
                             }
                         });
                         return group != 0 && members.size() == 3;
                     },
                     SignedInCore::kAnswerMs),
                 qPrintable(QStringLiteral("group %1, %2 members").arg(group).arg(members.size())));

        // The account names the other two members in its own contact book, as a user may.
        std::sort(members.begin(), members.end());
        // Sorting first fixes who gets which name, whichever client has the lower id. With members
        // 3, 5, 8 and the account at 5, others is 3, 8: contact 3 becomes Ann Lee and 8 Bob Stone,
        // and the expected lists below follow that.
        QList<qint64> others = members;
        others.removeAll(core_.selfContactId());
        QCOMPARE(others.size(), 2);
        const auto contacts = core_.api()->createContactsManager();
        QVERIFY(contacts);
        bool named = false;
        postSyncCall(contacts.get(), [&] {
            named = contacts->updateContactNameStrings(others.at(0), QStringLiteral("Ann Lee"), QString())
                && contacts->updateContactNameStrings(others.at(1), QStringLiteral("Bob Stone"), QString());
        });
        QVERIFY(named);

        const auto api = core_.api();
        ChatService service([api] { return api->createChatsManager(); });
        // Makes one request and waits for its answer, so the checks read as plain calls. The ids
        // are sorted to match others, which makes the comparison independent of the order the
        // service gives; a timeout returns a default-constructed result.
        const auto suggest = [&](const QString &part) {
            QList<CoreApi::Int64ListResult> answers;
            service.requestSuggestedMentions(group, part,
                                             Delegate<const CoreApi::Int64ListResult &>(
                                                 &service, [&](const auto &result) { answers.append(result); }));
            if (!QTest::qWaitFor([&] { return !answers.isEmpty(); }, SignedInCore::kAnswerMs))
                return CoreApi::Int64ListResult {};
            CoreApi::Int64ListResult answer = answers.first();
            std::sort(answer.value.begin(), answer.value.end());
            return answer;
        };
        // The user is a member too, and is never offered, even by his own name.
        QCOMPARE(suggest(QString()), (CoreApi::Int64ListResult {CoreApi::APIResult::Ok, others}));
        QCOMPARE(suggest(QStringLiteral("An")),
                 (CoreApi::Int64ListResult {CoreApi::APIResult::Ok, QList<qint64> {others.at(0)}}));
        QVERIFY(!suggest(core_.displayName()).value.contains(core_.selfContactId()));
        // "stone" finds Bob Stone by the second word and in another case; "zzzz" finds nobody, and
        // that is still Ok with an empty list, not an error.
        QCOMPARE(suggest(QStringLiteral("stone")),
                 (CoreApi::Int64ListResult {CoreApi::APIResult::Ok, QList<qint64> {others.at(1)}}));
        QCOMPARE(suggest(QStringLiteral("zzzz")), (CoreApi::Int64ListResult {CoreApi::APIResult::Ok, {}}));
    }

private:
    SignedInCore core_;
    std::unique_ptr<zorbel::test::E2eClient> ann_;
    std::unique_ptr<zorbel::test::E2eClient> bob_;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
};

ZORBEL_TEST(TstComposerSignedIn)
#include "tst_composer_signed_in.moc"
