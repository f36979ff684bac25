#pragma once

#include "fake_core_kit.h"
#include "presenters/chat_presenter.h"
#include "registered_repositories.h"
#include "registry/client_root.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "settings/client_features.h"

#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <atomic>

namespace chat_presenter_test {

// The presenter's world over the fake core: the registered repositories, the real chat service over
// the kit's chats area, and the feature switches, handed to the presenters as the root hands them.
// Test thread.
struct PresenterWorld
{
    PresenterWorld()
    {
        ClientRoot::set(
            {[this] { return static_cast<IChatService *>(&service); }, {}, [this] { return &features; }, {}});
    }
    ~PresenterWorld()
    {
        // The chat service goes before the repositories, which settle the kit themselves.
        kit.settle();
        ClientRoot::clear();
        ChatRepository::deviceBotChatId_.store(0);
    }

    std::shared_ptr<FakeChatsManager> chatsArea() const { return kit.chatsManager(); }

    FakeCoreKit kit;
    RegisteredRepositories repositories {kit};
    ChatService service {
        [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; }};
    ClientFeatures features;
};

// The names of an object's own signals in the order they were emitted.
class SignalOrder : public QObject
{
    Q_OBJECT

public:
    explicit SignalOrder(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        const int hit = metaObject()->indexOfSlot("hit()");
        for (int index = meta->methodOffset(); index < meta->methodCount(); ++index) {
            if (meta->method(index).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(source, index, this, hit);
        }
    }

    // The names since the last take, and a fresh start.
    QStringList take()
    {
        QStringList taken = names_;
        names_.clear();
        return taken;
    }

public slots:
    void hit() { names_ << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }

private:
    QStringList names_;
};

// The presenter's log lines and no core-side ones: the fake core's thread logs its posted calls, and
// a capture is filled from one thread only.
inline const QString kPresenterLog = QStringLiteral("app.ChatPresenter=true\nc.*=false");

inline Chat::Member member(qint64 id, Chat::ContactRole role = Chat::User)
{
    return {id, role, QString()};
}

constexpr qint64 kSelf = 10;
constexpr qint64 kPeer = 20;
// A chat of which the user is not a member.
constexpr int kNotAMember = -1;

// Chat 5 of the kind the test names, with the peer as a member and the user as one in the role
// given; the user is signed in and the peer's record is cached. False when the sign-in failed.
inline bool addChatOfKind(PresenterWorld &world, Chat::Type type, bool encrypted, bool freeToJoin, int selfRole,
                          bool deviceBot, bool peerBlocked)
{
    if (!world.repositories.signIn(kSelf))
        return false;
    world.repositories.addContact(kPeer, QStringLiteral("Peer"), peerBlocked);
    QList<Chat::Member> members {member(kPeer)};
    if (selfRole != kNotAMember)
        members.prepend(member(kSelf, Chat::ContactRole(selfRole)));
    Chat *chat = makeChat(5, type, encrypted, members);
    chat->setFreeToJoin(freeToJoin);
    world.repositories.addChat(chat);
    if (deviceBot)
        ChatRepository::deviceBotChatId_.store(5);
    return true;
}

} // namespace chat_presenter_test
