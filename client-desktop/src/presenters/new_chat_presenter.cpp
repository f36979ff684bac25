// The new-chat presenter: the input a single chat, group chat or channel needs, its check, and the
// chat service's answers.
#include "presenters/new_chat_presenter.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "presenters/avatar_sizes.h"
#include "records/contact.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "utils/image_utils.h"

#include "core/utils/async_utils.h"
#include "core/utils/text/validation_utils.h"

#include <QLoggingCategory>
#include <QPointer>

// With this threshold the debug lines below stay silent unless a logging rule enables them;
// warnings and critical messages are printed.
Q_LOGGING_CATEGORY(lcNewChatPresenter, "app.newChatPresenter", QtWarningMsg)

namespace {

// A group holds at most 100 members with the user: 99 chosen contacts.
constexpr int kGroupContactsMost = NewChatPresenter::kMaxGroupSize - 1;

} // namespace

NewChatPresenter::NewChatPresenter(QObject *parent) : QObject(parent)
{
    // The check depends on the type, the name and the contacts, so these three signals queue it.
    // The avatar and the encryption have no part in it and are not connected.
    connect(this, &NewChatPresenter::chatTypeChanged, this, &NewChatPresenter::queueStateUpdate);
    connect(this, &NewChatPresenter::chatNameChanged, this, &NewChatPresenter::queueStateUpdate);
    connect(this, &NewChatPresenter::contactsChanged, this, &NewChatPresenter::queueStateUpdate);
    // Keeps the selection in step with the contact list. Without a repository the presenter still
    // works, but contacts that disappear meanwhile stay selected.
    if (auto *contacts = Registry::object<ContactRepository>()) {
        connect(contacts, &ContactRepository::contactDataChanged, this, &NewChatPresenter::onContactDataChanged);
        connect(contacts, &ContactRepository::contactRemoved, this, &NewChatPresenter::onContactInvalidated);
    }
}

// Builds a new list on each call, in the order the contacts were added; changing the returned list
// does not change the selection.
QVariantList NewChatPresenter::contacts() const
{
    QVariantList list;
    for (const qint64 id : contacts_)
        list.append(QVariant::fromValue(Int64(id)));
    return list;
}

// Folds several changes into one check. A resetState that changes type, name and contacts calls
// this three times, but the second and third calls find the flag set and return.
void NewChatPresenter::queueStateUpdate()
{
    if (stateUpdateQueued_)
        return;
    stateUpdateQueued_ = true;
    // The presenter may be destroyed before the posted call runs; the guarded pointer is null by
    // then and the call does nothing.
    QPointer<NewChatPresenter> self(this);
    postCall(this, [self] {
        if (self)
            self->updateState();
    });
}

// A single chat needs exactly one contact, the other types at least one contact and a name. A
// group with three contacts and an empty name is therefore not acceptable until the name arrives.
void NewChatPresenter::updateState()
{
    const bool acceptable
        = chatType_ == SingleChat ? contacts_.size() == 1 : !contacts_.isEmpty() && !chatName_.isEmpty();
    // Cleared before the early return, or no later change could queue a check again, and before
    // the signal, so that a slot which alters the input gets a new check.
    stateUpdateQueued_ = false;
    if (acceptable == canCreateChat_)
        return;
    canCreateChat_ = acceptable;
    emit canCreateChatChanged(acceptable);
}

void NewChatPresenter::setChatType(int type)
{
    GUI_THREAD_ONLY();
    if (type == chatType_)
        return;
    if (type == GroupChat && chatType_ == Channel && contacts_.size() > kGroupContactsMost) {
        // From 150 contacts the first 99 stay and the 51 added last are dropped.
        contacts_ = contacts_.mid(0, kGroupContactsMost);
        // Slots run here while chatType_ still says Channel. The queued check is not affected, as
        // it looks at the input after both changes.
        emit contactsChanged();
    }
    chatType_ = type;
    emit chatTypeChanged();
}

// The comparison ends binding loops with the input field. A null and an empty QString compare
// equal, so resetting a name that is already empty emits nothing.
void NewChatPresenter::setChatName(const QString &name)
{
    if (name == chatName_)
        return;
    chatName_ = name;
    emit chatNameChanged();
}

void NewChatPresenter::setChatAvatarUrl(const QUrl &url)
{
    if (url == chatAvatarUrl_)
        return;
    chatAvatarUrl_ = url;
    emit chatAvatarUrlChanged();
}

void NewChatPresenter::resetChatName()
{
    setChatName(QString());
}

void NewChatPresenter::setEncrypted(bool encrypted)
{
    if (encrypted == encrypted_)
        return;
    encrypted_ = encrypted;
    emit encryptedChanged();
}

// A contact is kept once, and new ones go to the end; that order decides who remains when a
// channel is cut down to a group.
void NewChatPresenter::addContact(Int64 contactId)
{
    const qint64 id = contactId.value();
    if (contacts_.contains(id))
        return;
    qCDebug(lcNewChatPresenter) << "add contact" << id;
    contacts_.append(id);
    emit contactsChanged();
}

void NewChatPresenter::removeContact(Int64 contactId)
{
    const qint64 id = contactId.value();
    if (!contacts_.contains(id))
        return;
    qCDebug(lcNewChatPresenter) << "remove contact" << id;
    contacts_.removeAll(id);
    emit contactsChanged();
}

void NewChatPresenter::clearContacts()
{
    contacts_.clear();
    emit contactsChanged();
}

// Goes through the setters so that each change is announced. Switching to a single chat does not
// shorten the list by itself, which is why the contacts are cleared separately.
void NewChatPresenter::resetState()
{
    setChatType(SingleChat);
    resetChatName();
    clearContacts();
}

void NewChatPresenter::reject()
{
    // Emitted before the reset so that listeners can still read the abandoned input.
    emit rejected();
    resetState();
}

// Tests the input itself instead of canCreateChat_, which lags behind until the queued check has
// run.
void NewChatPresenter::accept()
{
    GUI_THREAD_ONLY();
    switch (chatType_) {
    case SingleChat:
        if (contacts_.size() == 1) {
            openChatWithContact(contacts_.first());
            emit accepted();
            return;
        }
        break;
    case GroupChat:
    case Channel:
        if (!contacts_.isEmpty() && !chatName_.isEmpty()) {
            // False means an unusable name or no service: accepted is not emitted and the input
            // stays as it is, apart from the cleaned-up name.
            if (chatType_ == GroupChat ? createGroupChat() : createChannel())
                emit accepted();
            return;
        }
        break;
    default:
        break;
    }
    qCWarning(lcNewChatPresenter) << "Unable to create chat (invalid input data)";
}

bool NewChatPresenter::cleanUpName()
{
    // Uses the setter so that a bound input field shows the cleaned name, even when the check
    // below then refuses it. A result of 0 stands for a usable name.
    setChatName(CoreApi::ValidationUtils::cleanupDisplayName(chatName_));
    return CoreApi::ValidationUtils::checkDisplayName(chatName_) == 0;
}

bool NewChatPresenter::createGroupChat()
{
    qCDebug(lcNewChatPresenter) << "create group chat named" << chatName_ << "with contacts" << contacts_;
    return requestCreation("createGroupChat", &IChatService::requestCreateGroupChat);
}

bool NewChatPresenter::createChannel()
{
    return requestCreation("createChannel", &IChatService::requestCreateChannel);
}

// The name is cleaned before the descriptor is built, so the service receives the cleaned one. The
// descriptor, which may involve reading and scaling a picture, is made after both early returns.
// Group and channel differ just in the method pointer and the logged operation.
bool NewChatPresenter::requestCreation(const char *operation, CreateRequest request)
{
    if (!cleanUpName())
        return false;
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCCritical(lcNewChatPresenter) << objectName() << operation << "Chat service is not available!";
        return false;
    }
    (service->*request)(getNewChatDescriptor(*this),
                        Delegate<long long>(this, [self = QPointer<NewChatPresenter>(this)](long long id) {
                            // Groups and channels share this answer handler; an id of 0 is treated
                            // there as a failure.
                            if (self)
                                self->onCreateGroupChatResult(id);
                        }));
    return true;
}

void NewChatPresenter::openChatWithContact(Int64 contactId)
{
    qCDebug(lcNewChatPresenter) << "open single chat with contact" << contactId.value();
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr)
        return;
    service->requestOpenSingleChat(
        contactId.value(),
        Delegate<OpenChatResult, long long>(
            this, [self = QPointer<NewChatPresenter>(this)](OpenChatResult result, long long id) {
                if (self)
                    self->onOpenSingleChatResult(result, id);
            }));
}

void NewChatPresenter::onOpenSingleChatResult(OpenChatResult result, qint64 chatId)
{
    qCDebug(lcNewChatPresenter) << "void NewChatPresenter::onOpenSingleChatResult(OpenChatResult, qint64) result:"
                                << int(result) << "chatId:" << chatId;
    // Only a chat that was opened is one to show; chat 0 names none.
    if (result == OpenChatResult::Opened && chatId != 0)
        emit chatOpened(chatId);
    else
        emit chatCreationFailed();
    // Follows the signal for success and failure alike, so slots connected directly still see the
    // input that led to the answer.
    resetState();
}

void NewChatPresenter::onCreateGroupChatResult(qint64 chatId)
{
    qCDebug(lcNewChatPresenter) << "void NewChatPresenter::onCreateGroupChatResult(qint64) chatId:" << chatId;
    if (chatId != 0)
        emit chatOpened(chatId);
    else
        emit chatCreationFailed();
    resetState();
}

void NewChatPresenter::onContactInvalidated(QSharedPointer<Contact> contact)
{
    // The repository reports every contact it removes; a null one, or one that was not chosen, is
    // ignored.
    if (!contact || !contacts_.contains(contact->getId()))
        return;
    qCDebug(lcNewChatPresenter) << "Remove invalidated contact" << contact->getId() << "from new chat member list.";
    removeContact(contact->getId());
}

void NewChatPresenter::onContactDataChanged(QSharedPointer<Contact> contact)
{
    // A contact can lose its place in the contact list and still exist as a record; for the
    // selection that counts as a removal.
    if (contact && !contact->getInContactListFlag())
        onContactInvalidated(contact);
}

// The descriptor does not carry the chat type; which request method it is passed to decides
// between group and channel. The user is not added to the members here.
NewChatDescriptor getNewChatDescriptor(const NewChatPresenter &presenter)
{
    NewChatDescriptor descriptor;
    descriptor.members = presenter.contactIds();
    descriptor.chatName = presenter.chatName();
    descriptor.encrypted = presenter.encrypted();
    if (!presenter.chatAvatarUrl().isEmpty()) {
        const AvatarSizes sizes = avatarSizes();
        ImageUtils::getAvatarsFromUrl(presenter.chatAvatarUrl(), sizes.small, sizes.big, descriptor.smallAvatar,
                                      descriptor.bigAvatar);
    }
    return descriptor;
}

#include "moc_new_chat_presenter.cpp"
