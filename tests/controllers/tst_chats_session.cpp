/*
 * Brings up the shared two-user session and gives tests blocking helpers over a core that works on
 * its own thread. The first instance() call runs bringUp, whose steps build on each other and stop
 * at the first failure with a text saying why. The helpers hand a lambda to onCore, which returns
 * after it has run, so locals can be captured by reference; where an answer comes later, qWaitFor
 * polls for it. The group is made only when group() is first asked for it, and its ids then stay
 * in the session.
 */
#include "tst_chats_session.h"

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/messages/usermessagesmodel.h"

#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <atomic>

namespace zorbel::test {

namespace {

const QString kChatsSessionPassword = QStringLiteral("Correct-Horse-9");
const QString kTextMessage = QStringLiteral("com.zorbel.textmessage");
// The sign-up and the group's way to the other side each take several round trips.
constexpr int kSlowMs = 3 * kStallMs;
// More than any chat of these tests holds.
constexpr int kListLimit = 100000;

// Null both before the first attempt and after a failed one; sTried tells the two apart, and
// sFailure keeps the reason for later callers.
ChatsSession *sSession = nullptr;
bool sTried = false;
QString sFailure;

} // namespace

bool awaitContainerServices(const ServiceCoreFixture &fixture)
{
    // The last of them to come up.
    const std::shared_ptr<CoreComponent> last = fixture.core()->member(QStringLiteral("internalUrlDispatcher_"));
    // A core without this member fails at once; the wait starts only when there is something to
    // ask.
    return last && QTest::qWaitFor([&] { return last->isInitialized(); }, kSlowMs);
}

ChatsSession *ChatsSession::instance()
{
    if (sTried)
        return sSession;
    // Set before the attempt, so a failed start is not repeated: later tests get nullptr at once
    // instead of sitting through the timeouts again. Nothing here is locked, so call it from the
    // test thread only.
    sTried = true;
    auto *session = new ChatsSession;
    if (!session->bringUp(&sFailure)) {
        delete session;
        return nullptr;
    }
    // Published only after everything came up, so no caller gets a half-built session. It is never
    // deleted and lives as long as the process.
    sSession = session;
    return sSession;
}

QString ChatsSession::failure()
{
    return sFailure;
}

std::shared_ptr<CoreApi::ChatsGeneratedInterface> ChatsSession::chats() const
{
    return fixture_->core()->createChatsManager();
}

// This getter and the ones below ask for the core's members by their names as strings, so the
// compiler does not notice when a member is renamed in the core; the string has to be changed here
// as well.
std::shared_ptr<ChatsModel> ChatsSession::chatsModel() const
{
    return fixture_->member<ChatsModel>("chatsModel_");
}

std::shared_ptr<ContactsModel> ChatsSession::contactsModel() const
{
    return fixture_->member<ContactsModel>("contactsModel_");
}

std::shared_ptr<UserMessagesModel> ChatsSession::messagesModel() const
{
    return fixture_->member<UserMessagesModel>("chatsMessagesModel_");
}

std::shared_ptr<CoreApi::CryptoContainer> ChatsSession::container() const
{
    return fixture_->member<CoreApi::CryptoContainer>("cryptoContainer_");
}

// The order is part of the contract: both clients need the fixture's service, and the chats need
// both users signed up. On false the caller deletes the session, which ends bob's client too,
// while the fixture is only pointed to and stays.
bool ChatsSession::bringUp(QString *failure)
{
    fixture_ = ServiceCoreFixture::instance();
    if (!fixture_) {
        *failure = ServiceCoreFixture::failure();
        return false;
    }
    if (!awaitContainerServices(*fixture_)) {
        *failure = QStringLiteral("the core's container services did not come up");
        return false;
    }
    bob_ = std::make_unique<E2eClient>(bobLogin(), fixture_->newDirectory(bobLogin()));
    if (!bob_->startAgainst(fixture_->service(), 200)) {
        *failure = QStringLiteral("bob did not start: ") + bob_->errorText();
        return false;
    }
    // No text is set here, because signUpAlice has already written its own reason.
    if (!signUpAlice(failure))
        return false;
    if (bob_->signUp(bobLogin(), kChatsSessionPassword, kSlowMs) != int(CoreApi::SignInResult::Ok)) {
        *failure = QStringLiteral("bob did not sign up: ") + bob_->errorText();
        return false;
    }
    const std::shared_ptr<ContactsModel> contacts = contactsModel();
    onCore([&] { contacts->addNewContact({{CoreApi::CredentialType::Username, bobLogin()}}, true, bobContact_); });
    // Both made by the service first: only then do they carry messages.
    qint64 myId = 0;
    // The private chat is opened like any other single chat, with alice's own contact id as the
    // other side.
    onCore([&] { myId = contacts->getMyId(); });
    aliceChat_ = openSingleChat(bobContact_, failure);
    // Skipped when the first chat failed, so that the text in failure still speaks of the first
    // chat.
    privateChat_ = aliceChat_ ? openSingleChat(myId, failure) : 0;
    if (!aliceChat_ || !privateChat_)
        return false;
    bobChat_ = bob_->openChat(aliceLogin());
    if (bobChat_ == 0) {
        *failure = QStringLiteral("bob's chat with alice did not open");
        return false;
    }
    return true;
}

// Turns the delegate's answer into a return value by polling. An id of 0 stands for every failure,
// so callers test for zero and read the reason from failure.
qint64 ChatsSession::openSingleChat(qint64 contactId, QString *failure)
{
    const std::shared_ptr<ChatsModel> chatsOfAlice = chatsModel();
    // -1 means no answer yet, and any number from 0 up is a result. Atomic, because the delegate
    // can store it while the test thread polls.
    std::atomic<int> opened {-1};
    std::atomic<qint64> chatId {0};
    onCore([&] {
        chatsOfAlice->requestOpenSingleChatV2(contactId,
                                              Delegate<CoreApi::OpenSingleChatResult, qint64>::direct(
                                                  [&](CoreApi::OpenSingleChatResult result, qint64 id) {
                                                      // Stored before the result on purpose: the waiting
                                                      // side goes by opened alone, so once that is no
                                                      // longer -1 the chat id must already be in place.
                                                      chatId = id;
                                                      opened = int(result);
                                                  }));
    });
    // A timeout and a refusal end in the same branch; the number in the text tells them apart, as
    // -1 is left only when nothing was answered.
    if (!QTest::qWaitFor([&] { return opened.load() >= 0; }, kSlowMs)
        || opened.load() != int(CoreApi::OpenSingleChatResult::Ok)) {
        *failure = QStringLiteral("alice's chat with contact %1 did not open: %2").arg(contactId).arg(opened.load());
        return 0;
    }
    return chatId.load();
}

bool ChatsSession::signUpAlice(QString *failure)
{
    const std::shared_ptr<AccountsModel> accounts = fixture_->member<AccountsModel>("accountsModel_");
    const std::shared_ptr<ContactsModel> contacts = contactsModel();
    if (!accounts || !contacts) {
        *failure = QStringLiteral("the core has no accounts or contacts model");
        return false;
    }
    std::atomic<int> signedIn {-1};
    // Limits the connection to this call. It is declared after signedIn and so destroyed before
    // it, which disconnects the lambda while the variable it writes still exists.
    QObject context;
    // Connected before the request is made, so a quick answer cannot be missed. The direct
    // connection runs the lambda in the emitting thread, which is why signedIn is atomic.
    QObject::connect(
        accounts.get(), &AccountsModel::callbackSignInResult, &context,
        [&](CoreApi::SignInResult result) { signedIn = int(result); }, Qt::DirectConnection);
    qint64 selfId = 0;
    onCore([&] {
        // The request needs the id of alice's own contact, so that contact is added first, in the
        // same run on the core's thread.
        contacts->addNewContact({{CoreApi::CredentialType::Username, aliceLogin()}}, true, selfId);
        const CoreApi::DeviceIdent device {4242, QStringLiteral("test alice"), QByteArrayLiteral("alice-device")};
        accounts->requestNewAccountWithLoginWithoutCaptcha(selfId, aliceLogin(), kChatsSessionPassword, device);
    });
    if (!QTest::qWaitFor([&] { return signedIn.load() >= 0; }, kSlowMs)
        || signedIn.load() != int(CoreApi::SignInResult::Ok)) {
        *failure = QStringLiteral("alice did not sign up: %1").arg(signedIn.load());
        return false;
    }
    return true;
}

// Blocks until the answer or the timeout. Without an answer the defaults come back: NotSent,
// message id -1 and 0 answers, so check answers or the id before using the message.
ChatsSession::Sent ChatsSession::sendText(qint64 chatId, const QString &text, const CoreApi::SendOptions &options)
{
    Sent sent;
    const std::shared_ptr<CoreApi::ChatsGeneratedInterface> api = chats();
    onCore([&] {
        api->sendChatMessageV3(chatId, text, options,
                               CoreApi::ChatsGeneratedInterface::ChatSendMessageResultDelegate::direct(
                                   [&](CoreApi::SendMessageResult result, long long messageId) {
                                       sent.result = result;
                                       sent.messageId = messageId;
                                       ++sent.answers;
                                   }));
    });
    // The answer comes once the text's commit has returned, after the call; a missing one shows as
    // no answer.
    int answers = 0;
    (void)QTest::qWaitFor(
        [&] {
            // The fields of Sent are plain, not atomic, so the count is read through the core's
            // thread instead of from here while an answer may be being written.
            onCore([&] { answers = sent.answers; });
            return answers > 0;
        },
        kStallMs);
    return sent;
}

// The model is fetched on the test thread but used only inside onCore, as in the readers below.
// The limit is far above what a chat holds here, so one call returns the whole chat.
QList<qint64> ChatsSession::messagesOf(qint64 chatId) const
{
    QList<qint64> ids;
    const std::shared_ptr<UserMessagesModel> messages = messagesModel();
    onCore([&] { ids = messages->getChatMessages(chatId, 0, kListLimit); });
    return ids;
}

QString ChatsSession::textOf(qint64 messageId) const
{
    QString text;
    const std::shared_ptr<UserMessagesModel> messages = messagesModel();
    onCore([&] { messages->getMessageText(messageId, text); });
    return text;
}

QByteArray ChatsSession::mimeTypeOf(qint64 messageId) const
{
    QByteArray mimeType;
    const std::shared_ptr<UserMessagesModel> messages = messagesModel();
    onCore([&] { messages->getMessageMimeType(messageId, mimeType); });
    return mimeType;
}

// Take the known list before causing the message, or it may already count as known and the wait
// runs out. When several arrive between two polls the last of the list wins: with 5 and 6 known
// and 5, 6, 8, 9 listed, the answer is 9.
qint64 ChatsSession::awaitNewMessage(qint64 chatId, const QList<qint64> &known) const
{
    qint64 added = 0;
    const bool arrived = QTest::qWaitFor(
        [&] {
            for (const qint64 id : messagesOf(chatId)) {
                if (!known.contains(id))
                    added = id;
            }
            return added != 0;
        },
        kSlowMs);
    return arrived ? added : 0;
}

// The file is opened under a unique name, so the written path can differ from the one asked for.
// Use the returned path from then on.
QString ChatsSession::putFile(const QString &path, const QByteArray &bytes) const
{
    QString written;
    const std::shared_ptr<CoreApi::CryptoContainer> files = container();
    onCore([&] {
        std::unique_ptr<CoreApi::FileGeneratedInterface> file = files->getFileDescriptor(path);
        // Each failure leaves the lambda early with written still empty, which is how the caller
        // learns of it.
        if (!file || file->openForWriteWithUniqueName() != CoreApi::FileSuccess
            || file->write(bytes) != CoreApi::FileSuccess)
            return;
        file->close();
        written = file->fileName();
    });
    return written;
}

// Excluding is one way: once group(true) has succeeded, group(false) returns the same group with
// alice already out of it. Tests that need her as a member have to come first.
qint64 ChatsSession::group(bool excluded)
{
    if (group_ == 0 && !makeGroup(&groupFailure_))
        return 0;
    if (excluded && !aliceExcluded_ && !excludeAlice(&groupFailure_))
        return 0;
    return group_;
}

bool ChatsSession::makeGroup(QString *failure)
{
    const QJsonObject made = bob_->command(op("create_group",
                                              {{QStringLiteral("name"), QStringLiteral("Reading club")},
                                               {QStringLiteral("members"), QJsonArray {aliceLogin()}}}),
                                           kSlowMs);
    // The ids travel as JSON numbers, hence the doubles, which hold whole numbers exactly up to 2
    // to the power of 53. A missing field reads as 0 and is caught by the check below.
    bobGroup_ = qint64(made.value(QStringLiteral("chat")).toDouble());
    // The id both sides share. alice's core gives the group a local id of its own, which is looked
    // up from this one while waiting.
    const qint64 serverId = qint64(made.value(QStringLiteral("server_id")).toDouble());
    if (bobGroup_ == 0 || serverId == 0) {
        *failure = QStringLiteral("bob made no group: ") + bob_->errorText();
        return false;
    }
    const QJsonObject sent = bob_->command(op("send",
                                              {{QStringLiteral("chat"), double(bobGroup_)},
                                               {QStringLiteral("text"), QStringLiteral("Chapter one by Friday")}}));
    // A command that failed comes back as an empty object.
    if (sent.isEmpty()) {
        *failure = QStringLiteral("bob's text did not go into the group: ") + bob_->errorText();
        return false;
    }
    // alice learns of the group from the service and gets bob's text in it.
    const std::shared_ptr<ChatsModel> chatsOfAlice = chatsModel();
    const bool arrived = QTest::qWaitFor(
        [&] {
            // Each poll starts afresh and has two stages: first the group must be known to alice,
            // then bob's text must be in it. messagesOf and textOf go through onCore themselves,
            // so they are called outside the lambda.
            qint64 local = 0;
            onCore([&] {
                if (chatsOfAlice->getChatId(serverId, local) != ChatsModelResult::Ok)
                    local = 0;
            });
            if (local == 0)
                return false;
            group_ = local;
            for (const qint64 id : messagesOf(local)) {
                // Must be the same text as sent above; if only one of the two is changed, the wait
                // ends in a timeout.
                if (textOf(id) == QLatin1String("Chapter one by Friday"))
                    groupText_ = id;
            }
            return groupText_ != 0;
        },
        kSlowMs);
    if (!arrived) {
        *failure = QStringLiteral("alice did not get the group with bob's text");
        return false;
    }
    return true;
}

bool ChatsSession::excludeAlice(QString *failure)
{
    const QJsonObject removed = bob_->command(
        op("remove_member", {{QStringLiteral("chat"), double(bobGroup_)}, {QStringLiteral("login"), aliceLogin()}}),
        kSlowMs);
    // toInt gives 0, the good result, for a missing value as well, so an empty answer has to be
    // caught separately.
    if (removed.isEmpty() || removed.value(QStringLiteral("result")).toInt() != 0) {
        *failure = QStringLiteral("bob did not remove alice: ") + bob_->errorText();
        return false;
    }
    const std::shared_ptr<ChatsModel> chatsOfAlice = chatsModel();
    const std::shared_ptr<ContactsModel> contacts = contactsModel();
    // As the application does when the chat is shown: it asks what changed in the group.
    onCore([&] { chatsOfAlice->requestChatInfoUpdate(group_); });
    aliceExcluded_ = QTest::qWaitFor(
        [&] {
            // Starts as User on every poll, so a lookup that leaves it untouched just means
            // another round, not an exclusion.
            CoreApi::ChatMemberRole role = CoreApi::ChatMemberRole::User;
            onCore([&] { chatsOfAlice->getChatMemberRoleInChat(group_, contacts->getMyId(), role); });
            return role == CoreApi::ChatMemberRole::Excluded;
        },
        kSlowMs);
    if (!aliceExcluded_)
        *failure = QStringLiteral("alice never saw herself excluded from the group");
    return aliceExcluded_;
}

} // namespace zorbel::test
