#pragma once

#include "headless_processes.h"
#include "service_core_fixture.h"

#include "core/controllers/api/chats_generated_interface.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ChatsModel;
class ContactsModel;
class UserMessagesModel;
namespace CoreApi {
class CryptoContainer;
}

namespace zorbel::test {

// The chats controller's tests' people: alice is the process's core (the fixture's), signed up on
// the fixture's service; bob is a headless client signed up beside her. Each knows the single chat
// between them, and alice has her private chat. Brought up by the first test that asks, once per
// process. Test thread, except what onCore runs.
// Waits until the core's container-dependent services have come up: the container's open is
// answered while they are still being initialized on the core's thread. False when they did not.
bool awaitContainerServices(const ServiceCoreFixture &fixture);

class ChatsSession
{
public:
    // nullptr when something did not come up (failure() says what), then and on every later call.
    static ChatsSession *instance();
    static QString failure();

    ServiceCoreFixture &fixture() { return *fixture_; }
    E2eClient &bob() { return *bob_; }
    // alice's chats API, as the application gets it.
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats() const;
    std::shared_ptr<ChatsModel> chatsModel() const;
    std::shared_ptr<ContactsModel> contactsModel() const;
    std::shared_ptr<UserMessagesModel> messagesModel() const;
    std::shared_ptr<CoreApi::CryptoContainer> container() const;

    static QString aliceLogin() { return QStringLiteral("alice"); }
    static QString bobLogin() { return QStringLiteral("bob"); }
    // alice's ids of her chats, and bob's of his chat with her; alice's contact of bob.
    qint64 aliceChat() const { return aliceChat_; }
    qint64 privateChat() const { return privateChat_; }
    qint64 bobChat() const { return bobChat_; }
    qint64 bobContact() const { return bobContact_; }

    // Runs on alice's core thread and returns once it has run.
    void onCore(const std::function<void()> &function) const { fixture_->onCoreThread(function); }

    struct Sent
    {
        CoreApi::SendMessageResult result = CoreApi::SendMessageResult::NotSent;
        qint64 messageId = -1;
        int answers = 0;
    };
    // sendChatMessageV3 through alice's chats API, and its answer (none when it did not come in
    // kStallMs).
    Sent sendText(qint64 chatId, const QString &text, const CoreApi::SendOptions &options = {});
    // alice's message ids of the chat, oldest first; and one message's text and kind identifier.
    QList<qint64> messagesOf(qint64 chatId) const;
    QString textOf(qint64 messageId) const;
    QByteArray mimeTypeOf(qint64 messageId) const;
    // Waits until alice has a message in the chat that is not among the known ones -> its id, 0
    // when none came.
    qint64 awaitNewMessage(qint64 chatId, const QList<qint64> &known) const;
    // Writes a file into alice's container -> its path, empty when it could not.
    QString putFile(const QString &path, const QByteArray &bytes) const;

    // The group bob made with alice, as alice knows it (0 until then), and as bob knows it. Made at
    // the first call with bob's text in it; alice is excluded from it when `excluded`.
    qint64 group(bool excluded);
    qint64 bobGroup() const { return bobGroup_; }
    // Why group() answered 0.
    QString groupFailure() const { return groupFailure_; }
    // alice's id of the text bob sent into the group before anything else happened there.
    qint64 groupText() const { return groupText_; }

private:
    ChatsSession() = default;
    bool bringUp(QString *failure);
    bool signUpAlice(QString *failure);
    // alice's single chat with the contact, made by the service -> its id, 0 when refused.
    qint64 openSingleChat(qint64 contactId, QString *failure);
    bool makeGroup(QString *failure);
    bool excludeAlice(QString *failure);

    ServiceCoreFixture *fixture_ = nullptr;
    std::unique_ptr<E2eClient> bob_;
    qint64 aliceChat_ = 0;
    qint64 privateChat_ = 0;
    qint64 bobChat_ = 0;
    qint64 bobContact_ = 0;
    qint64 group_ = 0;
    qint64 bobGroup_ = 0;
    qint64 groupText_ = 0;
    bool aliceExcluded_ = false;
    QString groupFailure_;
};

} // namespace zorbel::test
