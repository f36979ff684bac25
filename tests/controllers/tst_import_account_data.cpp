#include "import_test_support.h"
#include "test_registry.h"

#include "platform/core_start.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/models/chats/chatsmodel.h"

#include <QtTest>

using namespace CoreApi;
using zorbel::test::E2eClient;
using zorbel::test::op;
using zorbel::test::accounts::AccountsCore;
using zorbel::test::accounts::Answers;
using zorbel::test::accounts::kAnswerMs;
using zorbel::test::import::importingFlag;
using zorbel::test::import::importMark;
using zorbel::test::import::StateLog;

namespace {

const QString kImportAccountDataLogin = QStringLiteral("frank_import");
const QString kImportAccountDataPassword = QStringLiteral("frank's long import secret");
const QString kFriendLogin = QStringLiteral("gina_import");
const QString kFriendPassword = QStringLiteral("gina's long import secret");
const QString kGroupName = QStringLiteral("Import club");

} // namespace

// An account made elsewhere (contacts, a group, some messages) signs in by password on this fresh
// profile: the import is offered, runs to its end with the contacts and the group, and stays ended.
class TstImportAccountData : public QObject
{
    Q_OBJECT

    AccountsCore core_;
    std::shared_ptr<ImportAccountDataController> importer_;

    // The account as another device of it made it: a friend in its contact list and its group, and
    // messages to the friend.
    void makeAccountElsewhere()
    {
        E2eClient friendClient(kFriendLogin, core_.fixture().newDirectory(kFriendLogin));
        QVERIFY2(!friendClient.start(core_.service().port()).isEmpty(), qPrintable(friendClient.errorText()));
        QCOMPARE(friendClient.signUp(kFriendLogin, kFriendPassword, 2 * kAnswerMs), int(SignInResult::Ok));
        QVERIFY(friendClient.quit());

        E2eClient owner(kImportAccountDataLogin, core_.fixture().newDirectory(kImportAccountDataLogin));
        QVERIFY2(!owner.start(core_.service().port()).isEmpty(), qPrintable(owner.errorText()));
        QCOMPARE(owner.signUp(kImportAccountDataLogin, kImportAccountDataPassword, 2 * kAnswerMs),
                 int(SignInResult::Ok));
        // The account's contact list as the server keeps it.
        // The friend's published card, without which a contact stays hidden.
        zorbel::vcard::VCard card;
        card.name = QStringLiteral("Gina");
        card.credentials.append({kFriendLogin, {}, 0});
        const QString friendHash
            = core_.service()
                  .command(op("user",
                              {{QStringLiteral("login"), kFriendLogin},
                               {QStringLiteral("vcard"), QString::fromLatin1(zorbel::vcard::pack(card).toHex())}}))
                  .value(QStringLiteral("user_hash"))
                  .toString();
        QVERIFY(!friendHash.isEmpty());
        QVERIFY(!core_.service()
                     .command(op("user",
                                 {{QStringLiteral("login"), kImportAccountDataLogin},
                                  {QStringLiteral("contacts"), QJsonArray {friendHash}}}))
                     .isEmpty());
        const QJsonObject group = owner.command(
            op("create_group",
               {{QStringLiteral("name"), kGroupName}, {QStringLiteral("members"), QJsonArray {kFriendLogin}}}),
            2 * kAnswerMs);
        QVERIFY2(group.value(QStringLiteral("server_id")).toDouble() != 0, qPrintable(owner.errorText()));
        const qint64 chat = owner.openChat(kFriendLogin);
        QVERIFY(chat != 0);
        for (const char *text : {"before the move", "and one more"}) {
            QVERIFY(!owner
                         .command(op("send",
                                     {{QStringLiteral("chat"), double(chat)},
                                      {QStringLiteral("text"), QLatin1String(text)}}),
                                  kAnswerMs)
                         .isEmpty());
        }
        QVERIFY(owner.quit());
    }

    bool hasFriend()
    {
        qint64 id = 0;
        bool hidden = true;
        core_.onCore([&] {
            id = core_.contacts()->getId(ContactsModel::makeLoginHash(kFriendLogin));
            if (id > 0)
                core_.contacts()->isContactHidden(id, hidden);
        });
        return id > 0 && !hidden;
    }

    // Whether the contacts model's own request of the list, made as it comes online, is answered:
    // its progress would otherwise mix with the import's.
    bool ownListRequestEnded()
    {
        ContactRecoveryProgress::State state = ContactRecoveryProgress::Idle;
        core_.onCore([&] { state = core_.contacts()->getCurrentRecoveryProgress().state; });
        return state == ContactRecoveryProgress::Finished || state == ContactRecoveryProgress::UnknownError;
    }

    bool hasGroup()
    {
        const auto chats = core_.fixture().member<ChatsModel>("chatsModel_");
        bool found = false;
        core_.onCore([&] {
            QList<qint64> ids;
            chats->getChatsList(ids);
            for (const qint64 id : qAsConst(ids)) {
                QString name;
                chats->getChatName(id, name);
                found = found || name == kGroupName;
            }
        });
        return found;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_IMPORT_BRING_UP_WITHOUT_ACCOUNT(core_);
        importer_ = std::dynamic_pointer_cast<ImportAccountDataController>(
            core_.fixture().core()->getImportAccountDataManager());
        QVERIFY(importer_);
        QVERIFY(importer_->isInitialized());
        QCOMPARE(importer_->thread(), core_.fixture().core()->thread());
        // Nothing signed in yet: nothing to import.
        QCOMPARE(importer_->getCurrentState(), ImportAccountDataState::ImportFinished);
        makeAccountElsewhere();
    }

    void aPasswordSignInOffersTheImport()
    {
        Answers<SignInResult> signedIn;
        core_.onCore([&] {
            core_.controller()->requestSignIn(kImportAccountDataLogin, kImportAccountDataPassword, signedIn.posted());
        });
        QVERIFY(signedIn.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(signedIn.values, (QList<std::tuple<SignInResult>> {std::make_tuple(SignInResult::Ok)}));
        // Offered by the time the caller hears of the sign-in.
        QCOMPARE(importer_->getCurrentState(), ImportAccountDataState::NotStarted);
        QVERIFY(importingFlag(core_));
        QVERIFY(importMark(core_, ImportAccountDataController::kOfferedKey));
        QVERIFY(!importMark(core_, ImportAccountDataController::kFinishedKey));
    }

    // The first contact list is refused by the server: the import stands in ErrorState until a retry
    // runs it through the contacts and the messages to its end.
    void startRunsThroughContactsAndMessagesToTheEnd()
    {
        QVERIFY(core_.waitOnline(true));
        QVERIFY(QTest::qWaitFor([&] { return ownListRequestEnded(); }, 2 * kAnswerMs));
        // No message of the account may come to this device: the wait for them is kept short.
        core_.onCore([&] { importer_->setMessageWatchdogInterval(1000); });
        StateLog log(importer_.get());
        QVERIFY(!core_.service()
                     .command(
                         op("stateful", {{QStringLiteral("results"), QJsonObject {{QStringLiteral("0x0C03"), 12345}}}}))
                     .isEmpty());
        // From the test's thread: carried to the importer's thread and waited for.
        importer_->start();
        QVERIFY(log.waitFor(ImportAccountDataState::ErrorState));
        QVERIFY2(log.states
                     == (QList<ImportAccountDataState> {ImportAccountDataState::ImportingContacts,
                                                        ImportAccountDataState::ErrorState}),
                 qPrintable(log.text()));
        QVERIFY(importingFlag(core_));

        QVERIFY(!core_.service().command(op("stateful", {{QStringLiteral("results"), QJsonObject {}}})).isEmpty());
        importer_->retry();
        QVERIFY(log.waitFor(ImportAccountDataState::ImportFinished, 2 * kAnswerMs));
        const QList<ImportAccountDataState> run = log.states.mid(2);
        QVERIFY2(run.value(0) == ImportAccountDataState::ImportingContacts, qPrintable(log.text()));
        QVERIFY(run.indexOf(ImportAccountDataState::ImportingMessages) > 0);
        QCOMPARE(run.count(ImportAccountDataState::ImportFinished), 1);
        QCOMPARE(importer_->getCurrentContactsCount(), qint64(100));

        QVERIFY(QTest::qWaitFor([&] { return hasFriend(); }, kAnswerMs));
        QVERIFY(QTest::qWaitFor([&] { return hasGroup(); }, kAnswerMs));
        QVERIFY(importMark(core_, ImportAccountDataController::kFinishedKey));
        QVERIFY(!importingFlag(core_));
        // Ended: a second start does nothing.
        importer_->start();
        QCOMPARE(importer_->getCurrentState(), ImportAccountDataState::ImportFinished);
    }

    void aRestartStandsAtTheEnd()
    {
        const auto &core = core_.fixture().core();
        core->stopCore(OpResultDelegate());
        core->startCore();
        QVERIFY(core->isCoreStarted());
        QCOMPARE(desktop::openOrCreateContainer(*core, Core::defaultContainerPassword(), 2 * kAnswerMs), int(Ok));
        core_.fixture().afterContainerOpened();
        QVERIFY(importer_->isInitialized());
        QCOMPARE(importer_->getCurrentState(), ImportAccountDataState::ImportFinished);
        QVERIFY(!importingFlag(core_));
    }
};

ZORBEL_TEST(TstImportAccountData)
#include "tst_import_account_data.moc"
