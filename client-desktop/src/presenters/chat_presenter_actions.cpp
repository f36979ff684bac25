// The chat presenter's actions that end or empty a chat, the handlers of their results and the texts
// that tell the user why one failed.
#include "base/gui_affinity.h"
#include "presenters/chat_presenter.h"
#include "presenters/chat_presenter_log.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"

#include <QHash>

#include <algorithm>

namespace {

// A failure text table: the text of each value the core sends, and the one for any other value.
struct ResultTexts
{
    // The key is a result enum's value cast to int. A value without a row reads as fallback, so a
    // result added to the enum later still gets a text.
    QHash<int, QString> byValue;
    QString fallback;

    // 0 is tested before the table, so a success gives a null string whatever the rows hold. With
    // the table of setAdminResultToString, 3 gives "Not enough rights." and 42, which has no row,
    // gives the fallback.
    QString text(int value) const { return value == 0 ? QString() : byValue.value(value, fallback); }
};

// Joins two sentences that are translated apart, so one reason serves several leads. A place
// marker in the lead stays open: "Delete %1 failed." and "Try again later." give "Delete %1
// failed. Try again later.", and the caller fills %1.
QString twoParts(const QString &lead, const QString &reason)
{
    return lead + QLatin1Char(' ') + reason;
}

// Closing and leaving speak of the bound chat: a channel by that name, anything else as a group.
bool isChannel(const QSharedPointer<Chat> &chat)
{
    // A null chat is no channel, so the callers below fall to the group texts when nothing is
    // bound.
    return chat && chat->getType() == Chat::Channel;
}

} // namespace

// chats must not be null. Call this once per repository: a second call would connect every signal
// twice, and then one answer would be handled two times and counted down twice in
// onSetChatAdminResult.
void ChatPresenter::makeActionConnections(ChatRepository *chats)
{
    using R = ChatRepository;
    connect(chats, &R::deleteChatResult, this, &ChatPresenter::onDeleteChatResult);
    connect(chats, &R::closeGroupResult, this, &ChatPresenter::onCloseGroupResult);
    connect(chats, &R::leaveGroupResult, this, &ChatPresenter::onLeaveGroupResult);
    connect(chats, &R::setChatAdminResult, this, &ChatPresenter::onSetChatAdminResult);
    connect(chats, &R::clearChatMessagesResult, this, &ChatPresenter::onClearHistoryResult);
    connect(chats, &R::chatClosedAndDeletedNotify, this, &ChatPresenter::onChatClosedAndDeletedNotify);
}

// The repository's signals are not tied to one chat, so the handlers ask this before they act.
// Null is refused before the id is read, which is what lets them use chat->getId() in their logs.
bool ChatPresenter::isBoundChat(const QSharedPointer<Chat> &chat) const
{
    return chat && validateChatId(chat->getId());
}

// Only asks: the outcome comes back through deleteChatResult to onDeleteChatResult, which emits
// chatDeleted or the error text. Without a repository nothing is sent and no signal follows.
void ChatPresenter::deleteChat()
{
    GUI_THREAD_ONLY();
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestDeleteChat(chatId());
}

// Tests the administrator rule here before anything is asked of the core. An administrator among
// five members with no other administrator gets the error and no request is sent; with a second
// administrator, or as the only member, the request goes out.
void ChatPresenter::leaveChat()
{
    GUI_THREAD_ONLY();
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr)
        return;
    // The only member may go whatever the role: nobody is left to administer.
    if (hasAdminRights() && chat_ && chat_->membersCount() != 1) {
        auto *contacts = Registry::object<ContactRepository>();
        if (contacts == nullptr)
            return;
        const qint64 selfId = contacts->getSelfContact()->getId();
        const QList<Chat::Member> members = chat_->getMembers();
        // The user's own entry is left out, since their own Admin role would otherwise satisfy the
        // search. The user as Admin beside two plain members gives false and stops the leave; one
        // more Admin gives true. An empty list gives false.
        const bool anotherAdmin = std::any_of(members.cbegin(), members.cend(), [selfId](const Chat::Member &member) {
            return member.contactId != selfId && member.role == Chat::Admin;
        });
        if (!anotherAdmin) {
            // Uses the same signal as the failures the core reports, so a screen shows both kinds
            // the same way. GroupChat gets the group text and every other type the channel text.
            emit chatActionError(chat_->getType() == Chat::GroupChat
                                     ? tr("You can't leave group because you're the only administrator. You should "
                                          "make other user administrator or delete group.")
                                     : tr("You can't leave channel because you're the only administrator. You "
                                          "should make other user administrator or delete channel."));
            return;
        }
    }
    // Someone without administrator rights gets here without the member scan.
    chats->requestLeaveGroup(chatId());
}

void ChatPresenter::closeChat()
{
    GUI_THREAD_ONLY();
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestCloseGroup(chatId());
}

// Closing and deleting go out as one request, so the presenter keeps no state between the two
// steps and does not chain closeChat and deleteChat.
void ChatPresenter::deleteGroupChat()
{
    GUI_THREAD_ONLY();
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestDeleteAndCloseGroup(chatId());
}

void ChatPresenter::clearHistory()
{
    GUI_THREAD_ONLY();
    if (auto *chats = Registry::object<ChatRepository>())
        chats->requestClearChatMessages(chatId());
}

// Makes a deletion known without a request: the repository's own result signal is emitted with Ok,
// so its listeners react as they would to a requested deletion. In this presenter that leads to
// onDeleteChatResult, and to chatDeleted if the chat is the bound one. The parameter hides the
// member function chatId().
void ChatPresenter::removeDeletedChat(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr || chatId == 0)
        return;
    emit chats->deleteChatResult(chats->getChatById(chatId), CoreApi::DeleteChatResult::Ok);
}

void ChatPresenter::onChatClosedAndDeletedNotify(QSharedPointer<Chat> chat)
{
    GUI_THREAD_ONLY();
    // Only the screen of the chat says so; the others learn it once, from that screen's
    // removeDeletedChat, and the chat list drops the row on the notice itself.
    if (isBoundChat(chat))
        emit chatClosedAndDeletedNotify(chat->getId());
}

void ChatPresenter::onDeleteChatResult(QSharedPointer<Chat> chat, CoreApi::DeleteChatResult result)
{
    GUI_THREAD_ONLY();
    if (!isBoundChat(chat))
        return;
    // Success and failure exclude each other: chatDeleted is emitted without an error text, and a
    // failure leaves the chat on the screen with chatActionError alone.
    if (result == CoreApi::DeleteChatResult::Ok) {
        emit chatDeleted();
        return;
    }
    qWarning() << "onDeleteChatResult"
               << "Delete chat failed! Chat ID:" << chat->getId() << "Result:" << result;
    emit chatActionError(deleteChatResultToString(chat, result));
}

void ChatPresenter::onCloseGroupResult(QSharedPointer<Chat> chat, CoreApi::CloseChatResult result)
{
    GUI_THREAD_ONLY();
    // Unlike deleting and leaving, a successful close emits nothing from here; only a failure goes
    // on to the log and the user.
    if (!isBoundChat(chat) || result == CoreApi::CloseChatResult::Ok)
        return;
    qWarning() << "onCloseGroupResult"
               << "Close group error! Chat ID:" << chat->getId() << "Result:" << result;
    emit chatActionError(closeGroupResultToString(chat, result));
}

void ChatPresenter::onLeaveGroupResult(QSharedPointer<Chat> chat, CoreApi::LeaveChatResult result)
{
    GUI_THREAD_ONLY();
    if (!isBoundChat(chat))
        return;
    if (result == CoreApi::LeaveChatResult::Ok) {
        emit chatLeft();
        return;
    }
    qWarning() << "onLeaveGroupResult"
               << "Leave group error! Chat ID:" << chat->getId() << "Result:" << result;
    emit chatActionError(leaveGroupResultToString(chat, result));
}

void ChatPresenter::onSetChatAdminResult(QSharedPointer<Chat> chat, CoreApi::SetAdminResult result)
{
    GUI_THREAD_ONLY();
    // Another screen of the chat asked: it tells of the outcome.
    if (!isBoundChat(chat) || adminChangesAsked_ == 0)
        return;
    // Lowered before the result is looked at, because a success settles a request as much as a
    // failure does. After two requests the count goes 2, 1, 0, and the next answer, asked for
    // elsewhere, is dropped above. Lowering it on failures alone would leave a count that claims
    // another screen's answer.
    --adminChangesAsked_;
    // A success shows in the members, which change on their own notice.
    if (result == CoreApi::SetAdminResult::Ok)
        return;
    qWarning() << "onSetChatAdminResult"
               << "Set admin error! Chat ID:" << chat->getId() << "Result:" << result;
    emit chatActionError(setAdminResultToString(chat, result));
}

void ChatPresenter::onClearHistoryResult(QSharedPointer<Chat> chat, bool result)
{
    GUI_THREAD_ONLY();
    // The result is a plain bool without a reason, so a failure has one fixed text and a success
    // is silent.
    if (!isBoundChat(chat) || result)
        return;
    qWarning() << "onClearHistoryResult"
               << "Clear history failed! Chat ID:" << chat->getId();
    emit chatActionError(clearHistoryFailedText());
}

QString ChatPresenter::deleteChatResultToString(const QSharedPointer<Chat> &chat,
                                                CoreApi::DeleteChatResult result) const
{
    if (!chat)
        return QString();
    // Built on the first call and kept. %1 stays unfilled in the stored text because the word
    // depends on the chat of each call: untranslated, a SingleChat with value 1 gives "Delete chat
    // failed. Try again later.", any other type says "group".
    static const ResultTexts texts = [] {
        const QString failed = twoParts(tr("Delete %1 failed."), tr("Try again later."));
        return ResultTexts {{{1, failed}, {2, failed}}, failed};
    }();
    static const QString chatWord = tr("chat");
    static const QString groupWord = tr("group");
    const QString text = texts.text(int(result));
    // The empty text of Ok is returned as it is: QString::arg on a text without a place marker
    // prints a warning.
    return text.isEmpty() ? text : text.arg(chat->getType() == Chat::SingleChat ? chatWord : groupWord);
}

QString ChatPresenter::closeGroupResultToString(const QSharedPointer<Chat> &, CoreApi::CloseChatResult result) const
{
    // Chosen by the bound chat: the handlers ask only about it.
    static const auto table = [](const QString &lead) {
        const QString later = twoParts(lead, tr("Try again later."));
        return ResultTexts {{{1, later}, {2, later}, {3, later}, {4, twoParts(lead, tr("Network error."))}, {5, later}},
                            later};
    };
    // The rows are the same for both kinds and only the lead differs, so one builder fills two
    // tables. For a channel, 4 gives "Close channel failed. Network error." and 2 gives "Close
    // channel failed. Try again later."
    static const ResultTexts channel = table(tr("Close channel failed."));
    static const ResultTexts group = table(tr("Close group failed."));
    return (isChannel(chat_) ? channel : group).text(int(result));
}

QString ChatPresenter::leaveGroupResultToString(const QSharedPointer<Chat> &, CoreApi::LeaveChatResult result) const
{
    // lastAdmin stands alone, without the lead, because it tells the user what to do first. So 2
    // gives that sentence whole, while 4 gives the lead followed by "Network error."
    static const auto table = [](const QString &lead, const QString &lastAdmin) {
        const QString later = twoParts(lead, tr("Try again later."));
        return ResultTexts {
            {{1, later}, {2, lastAdmin}, {3, later}, {4, twoParts(lead, tr("Network error."))}, {5, later}}, later};
    };
    static const ResultTexts channel
        = table(tr("Close channel failed."), tr("Select a new channel administrator to leave the channel"));
    static const ResultTexts group
        = table(tr("Close group failed."), tr("Select a new group administrator to leave the group"));
    return (isChannel(chat_) ? channel : group).text(int(result));
}

QString ChatPresenter::setAdminResultToString(const QSharedPointer<Chat> &, CoreApi::SetAdminResult result) const
{
    // One table serves every type of chat, as the wording names none; the chat argument is
    // therefore left unnamed.
    static const ResultTexts texts = [] {
        const QString later = twoParts(tr("Set Admin failed."), tr("Try again later."));
        return ResultTexts {{{1, later},
                             {2, later},
                             {3, tr("Not enough rights.")},
                             {4, later},
                             {5, later},
                             {6, twoParts(tr("Set Admin failed."), tr("Network error."))},
                             {7, later},
                             {8, later}},
                            later};
    }();
    return texts.text(int(result));
}

QString ChatPresenter::clearHistoryFailedText()
{
    static const QString text = twoParts(tr("Clear history failed."), tr("Try again later."));
    return text;
}
