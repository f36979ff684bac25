// The chat presenter's composer: the draft kept in the chat record, replies, and sending and
// editing texts through the chat service.
#include "presenters/chat_presenter.h"

#include "base/gui_affinity.h"
#include "entries/message_entry.h"
#include "interfaces/i_chat_service.h"
#include "interfaces/i_message_repository.h"
#include "presenters/chat_presenter_log.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

namespace {

// Keys of the map that draft() fills and setDraft() reads. The first four go both ways;
// replySenderId, replyText and editTextPreview are display data that draft() adds and setDraft()
// ignores.
const QString kText = QStringLiteral("text");
const QString kTextEntities = QStringLiteral("textEntities");
const QString kReplyId = QStringLiteral("replyId");
const QString kEditId = QStringLiteral("editId");
const QString kReplySenderId = QStringLiteral("replySenderId");
const QString kReplyText = QStringLiteral("replyText");
const QString kEditTextPreview = QStringLiteral("editTextPreview");

// 0 is no message and -1 the editor's own "none".
bool isMessageId(qint64 id)
{
    return id != 0 && id != -1;
}

// An id of the map that QML hands back: an Int64, or anything that reads as a whole number;
// everything else is no id.
qint64 idOf(const QVariant &value)
{
    // Int64 is a type of its own to QVariant, so it is unpacked by that type before the general
    // conversion is tried. The text "42" gives 42; "abc" or a missing key gives 0.
    if (value.userType() == qMetaTypeId<Int64>())
        return value.value<Int64>().value();
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace

// Reads the draft of the chat record, not draft_, so a change made through writeDraft shows too.
// Text, entities and both ids are present whenever a chat is bound; the reply and edit previews
// appear once their messages are at hand. A missing message is asked for, and draftChanged later
// makes the editor call again.
QVariantMap ChatPresenter::draft()
{
    GUI_THREAD_ONLY();
    if (Registry::object<ChatRepository>() == nullptr) {
        logUnavailable(this, "draft", kNoChatRepository);
        return {};
    }
    if (!chat_)
        return {};
    const Draft stored = chat_->getDraft();
    QVariantMap map;
    map.insert(kText, stored.text);
    map.insert(kTextEntities, stored.textEntities);
    map.insert(kReplyId, QVariant::fromValue(Int64(stored.replyId)));
    map.insert(kEditId, QVariant::fromValue(Int64(stored.editId)));
    if (isMessageId(stored.replyId)) {
        auto *messages = Registry::object<IMessageRepository>();
        const QSharedPointer<MessageEntry> reply
            = messages != nullptr ? messages->findMessage(stored.replyId) : nullptr;
        if (messages == nullptr) {
            logUnavailable(this, "draft", kNoMessageRepository);
        } else if (reply) {
            // The sender is known before the entry has loaded, so the editor can name them while
            // the text is still on its way.
            map.insert(kReplySenderId, QVariant::fromValue(Int64(reply->contactId())));
            if (reply->isLoaded()) {
                map.insert(kReplyText, reply->textForReply());
            } else {
                // Never waits: the loaded entry is announced, and the editor reads the draft again.
                pendingDraftMessageId_ = stored.replyId;
                // Connected before the load is asked for, so an answer given during that call is
                // not lost. draft() may run again while the load is pending, and UniqueConnection
                // keeps the handler from being connected twice.
                connect(messages, &IMessageRepository::messageChanged, this, &ChatPresenter::handleMessageEntryLoaded,
                        Qt::UniqueConnection);
                messages->requestLoadEntry(stored.replyId);
            }
        } else {
            requestDraftMessage(*messages, stored.replyId);
        }
    }
    if (isMessageId(stored.editId)) {
        auto *messages = Registry::object<IMessageRepository>();
        if (messages == nullptr) {
            logUnavailable(this, "draft", kNoMessageRepository);
            return map;
        }
        if (const QSharedPointer<MessageEntry> edited = messages->findMessage(stored.editId))
            map.insert(kEditTextPreview, edited->textPreview());
        else
            requestDraftMessage(*messages, stored.editId);
    }
    return map;
}

void ChatPresenter::requestDraftMessage(IMessageRepository &messages, qint64 messageId)
{
    // The received entry is not put into a map here: the result only announces a change, and
    // draft() then looks the message up again.
    messages.requestMessage(
        messageId,
        IMessageRepository::MessageDelegate(this, [this](long long id, const QSharedPointer<MessageEntry> &entry) {
            handleMessageRequestResult(id, entry);
        }));
}

void ChatPresenter::handleMessageRequestResult(qlonglong messageId, QSharedPointer<MessageEntry> entry)
{
    GUI_THREAD_ONLY();
    Q_UNUSED(messageId)
    // A message the core does not know comes back without an entry: announcing it would make the
    // editor read the draft, which asks again, without end.
    if (entry)
        emit draftChanged();
}

void ChatPresenter::handleMessageEntryLoaded(qlonglong messageId)
{
    GUI_THREAD_ONLY();
    // messageChanged speaks of any message, so all but the awaited one are ignored. One id is
    // kept, so a later wait replaces an earlier one.
    if (messageId != pendingDraftMessageId_)
        return;
    // The wait is cleared and the connection cut before draftChanged is emitted. The editor may
    // call draft() from within that signal and start a new wait, which clearing afterwards would
    // wipe out.
    pendingDraftMessageId_ = 0;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "handleMessageEntryLoaded", kNoMessageRepository);
        return;
    }
    disconnect(messages, &IMessageRepository::messageChanged, this, &ChatPresenter::handleMessageEntryLoaded);
    emit draftChanged();
}

void ChatPresenter::setDraft(const QVariantMap &draft)
{
    GUI_THREAD_ONLY();
    Draft next;
    next.text = draft.value(kText).toString();
    next.textEntities = draft.value(kTextEntities).toByteArray();
    next.replyId = idOf(draft.value(kReplyId));
    next.editId = idOf(draft.value(kEditId));
    // An editor that hands back what it has just read ends here, so reading a draft causes neither
    // a write nor a count.
    if (next == draft_)
        return;
    draft_ = next;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "setDraft", kNoChatService);
        return;
    }
    // Counted only when it is written: a write that never happens sends no echo to skip.
    ++draftUpdatesToSkip_;
    // The count is raised before this call, so an echo that arrives during it is already expected.
    service->setChatDraft(chatId(), next);
}

void ChatPresenter::onChatDraftChanged(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    if (!validateChatId(chatId))
        return;
    // Echoes of setDraft are skipped by count, not by content. After "a" and then "ab" are written
    // the count is 2; the echo of "a" could still show the older text, and announcing it would set
    // the editor back. Both echoes bring the count to 0, and the next change is compared again.
    if (draftUpdatesToSkip_ > 0) {
        --draftUpdatesToSkip_;
        return;
    }
    const Draft stored = chat_->getDraft();
    if (stored == draft_)
        return;
    // Taken over before the signal, so an editor that writes the same draft back is stopped by the
    // comparison in setDraft.
    draft_ = stored;
    emit draftChanged();
}

// Unlike setDraft, this neither updates draft_ nor raises the count, so the echo passes through
// onChatDraftChanged and reaches the editor. Use it for changes that the editor did not make
// itself.
bool ChatPresenter::writeDraft(const Draft &draft, const char *operation)
{
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, operation, kNoChatService);
        return false;
    }
    service->setChatDraft(chatId(), draft);
    return true;
}

void ChatPresenter::setDraftReplyMessageId(Int64 messageId)
{
    GUI_THREAD_ONLY();
    if (!sendingAllowed())
        return;
    Draft reply = chat_->getDraft();
    // Text typed so far is kept when a reply is chosen, but a draft that holds an edit is dropped
    // whole: its text belongs to the edited message and would otherwise be sent as the reply.
    if (reply.editId != 0)
        reply = Draft();
    reply.replyId = messageId;
    // draft_ stays: the change comes back as a foreign one and reaches the editor.
    writeDraft(reply, "setDraftReplyMessageId");
}

void ChatPresenter::openMessageForEdit(Int64 messageId)
{
    GUI_THREAD_ONLY();
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        logUnavailable(this, "openMessageForEdit", kNoMessageRepository);
        return;
    }
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    // A message that is not at hand is not asked for, and one that may not be edited leaves the
    // draft untouched.
    if (!entry || !entry->isEditable())
        return;
    // The text as written, not its display form, so that the entities fit it.
    Draft edit;
    edit.text = entry->textOriginal();
    edit.textEntities = entry->textEntitiesData();
    // The draft starts blank, so a reply or text that was in the composer gives way to the edit.
    edit.editId = messageId;
    writeDraft(edit, "openMessageForEdit");
}

void ChatPresenter::sendTextMessage(const QString &text)
{
    sendTextMessage(text, QByteArray(), QByteArray(), 0);
}

void ChatPresenter::sendTextMessage(const QString &text, const QByteArray &textEntitiesData)
{
    sendTextMessage(text, textEntitiesData, QByteArray(), 0);
}

void ChatPresenter::sendTextMessage(const QString &text, const QByteArray &textEntitiesData,
                                    const QByteArray &callbackData)
{
    sendTextMessage(text, textEntitiesData, callbackData, 0);
}

// The shorter overloads end here, with empty data and 0 for no reply, so the thread and service
// checks stand in one place. The stored draft is not cleared by sending.
void ChatPresenter::sendTextMessage(const QString &text, const QByteArray &textEntitiesData,
                                    const QByteArray &callbackData, Int64 replyMessageId)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "sendTextMessage", kNoChatService);
        return;
    }
    service->requestSendChatMessage(chatId(), text, textEntitiesData, callbackData, replyMessageId);
}

void ChatPresenter::editTextMessage(const QString &text, const QByteArray &textEntitiesData, Int64 editMessageId)
{
    GUI_THREAD_ONLY();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        logUnavailable(this, "editTextMessage", kNoChatService);
        return;
    }
    // No chat id is passed: the message id alone names what is edited.
    service->requestEditChatMessage(text, textEntitiesData, editMessageId);
}

void ChatPresenter::setChooseFilesFolder(const QString &folder)
{
    GUI_THREAD_ONLY();
    // An equal folder emits nothing, so a binding that writes the value back does not go round in
    // circles.
    if (folder == chooseFilesFolder_)
        return;
    chooseFilesFolder_ = folder;
    emit chooseFilesFolderChanged();
}
