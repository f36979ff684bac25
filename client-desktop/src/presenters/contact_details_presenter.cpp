/*
 * Presents one contact to the view and passes the user's actions on it to the contact and chat
 * services; a second type keeps a QML-readable list of such presenters, at most one added per
 * contact. Setting the contact id fetches the record from the contact repository and asks for a
 * load if it is not yet loaded; the repository's signals then refresh the presenter. The getters
 * read that held record, so they mean something only once an id is set. Actions go out as
 * asynchronous requests whose answers come back as result signals.
 */
#include "presenters/contact_details_presenter.h"

#include "interfaces/i_chat_service.h"
#include "interfaces/i_contact_service.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPointer>

#include <utility>

// The threshold is warnings: debug and info messages in this category stay off unless logging
// rules turn them on.
Q_LOGGING_CATEGORY(lcContactDetailsPresenter, "app.contactDetailsPresenter", QtWarningMsg)

namespace {

const char *const kNoContactRepository = "Unable to access contacts repository";

} // namespace

// Additions, data changes and removals in the repository all lead to the same handler, which picks
// out the presenter's own contact by id. Without the repository the constructor stops there, and
// the contact service is not connected either.
ContactDetailsPresenter::ContactDetailsPresenter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ContactDetailsPresenter"));
    auto *contacts = Registry::object<ContactRepository>();
    if (!contacts) {
        qCCritical(lcContactDetailsPresenter) << Q_FUNC_INFO << kNoContactRepository;
        return;
    }
    connect(contacts, &ContactRepository::contactDataChanged, this, &ContactDetailsPresenter::onContactChanged);
    connect(contacts, &ContactRepository::contactAdded, this, &ContactDetailsPresenter::onContactChanged);
    connect(contacts, &ContactRepository::contactRemoved, this, &ContactDetailsPresenter::onContactChanged);
    if (auto *service = ClientRoot::contactService()) {
        connect(service, &IContactService::selfContactIdChanged, this, &ContactDetailsPresenter::setSelfContactId);
        connect(service, &IContactService::callbackPublishContactResult, this,
                &ContactDetailsPresenter::onPublishContactResult);
        // The signal tells only of later changes, so the id already known to the service is taken
        // over once by hand.
        setSelfContactId(service->selfContactId());
    }
}

// Like the other getters, this answers with a neutral value (false, an empty string or URL) while
// no record is held, which is the case for id 0 and when the repository could not be reached. A
// held record may still be loading, so its values count only once the presenter is ready.
bool ContactDetailsPresenter::contactIsBlocked() const
{
    return contact_ && contact_->isBlocked();
}

bool ContactDetailsPresenter::inContactListFlag() const
{
    return contact_ && contact_->getInContactListFlag();
}

QUrl ContactDetailsPresenter::avatarUrl() const
{
    return contact_ ? contact_->getAvatarUrl() : QUrl();
}

QString ContactDetailsPresenter::displayName() const
{
    return contact_ ? contact_->getDisplayName() : QString();
}

// The text comes from the repository, by id, and not from the held record; the record is only
// checked for being there.
QString ContactDetailsPresenter::youOrDisplayName() const
{
    if (!contact_)
        return {};
    auto *contacts = Registry::object<ContactRepository>();
    if (!contacts) {
        qCCritical(lcContactDetailsPresenter) << Q_FUNC_INFO << kNoContactRepository;
        return {};
    }
    return contacts->getContactDisplayNameOrYou(contactId_);
}

// Without a record the map is empty, with no keys at all. With one, all five keys are present: for
// contact 7 seen by self contact 5, phoneNumber is there but holds an empty string.
QVariantMap ContactDetailsPresenter::detailsInfo() const
{
    if (!contact_)
        return {};
    // Another user's phone number is shown only through phone and credential, never in the details.
    return {{QStringLiteral("companyName"), contact_->getCompanyName()},
            {QStringLiteral("credential"), contact_->getAnyCredential()},
            {QStringLiteral("phoneNumber"), contactId_ == selfContactId_ ? contact_->phoneNumber() : QString()},
            {QStringLiteral("email"), contact_->email()},
            {QStringLiteral("username"), contact_->username()}};
}

// The first filled field wins, in the order phone number, username, email. A contact with no
// phone, the username "user1" and an email gives "user1"; one with none of the three gives an
// empty string.
QString ContactDetailsPresenter::credential() const
{
    if (!contact_)
        return {};
    if (!contact_->phoneNumber().isEmpty())
        return contact_->phoneNumber();
    if (!contact_->username().isEmpty())
        return contact_->username();
    return contact_->email();
}

QString ContactDetailsPresenter::phone() const
{
    return contact_ ? contact_->phoneNumber() : QString();
}

// Setting the id already held does nothing, not even a reload. Otherwise the id and the record are
// both replaced before the first signal goes out, so a handler of contactIdChanged already reads
// the new contact.
void ContactDetailsPresenter::setContactId(Int64 contactId)
{
    if (contactId.value() == contactId_)
        return;
    contactId_ = contactId.value();
    auto *contacts = Registry::object<ContactRepository>();
    if (!contacts)
        qCCritical(lcContactDetailsPresenter) << Q_FUNC_INFO << kNoContactRepository;
    if (contacts && contactId_ != 0) {
        contact_ = contacts->getContactById(contactId_);
        if (contact_ && contact_->isLoaded()) {
            emit contactIdChanged(contactId_);
            setReady(true);
        } else {
            // Readiness is withdrawn before the new id is announced, so that no handler of
            // contactIdChanged finds the presenter ready with a record still unloaded. The load is
            // asked for last: an answer arriving within the call already finds the new id in
            // place.
            setReady(false);
            emit contactIdChanged(contactId_);
            contacts->load(contact_);
        }
    } else {
        contact_.reset();
        setReady(false);
        emit contactIdChanged(contactId_);
    }
    // A record the repository already found unknown is not asked again.
    setNotFound(contact_ && contact_->isError());
    emitRecordSignals();
}

// Announces the record's properties together without comparing old and new values, so a signal
// here does not prove that its value differs.
void ContactDetailsPresenter::emitRecordSignals()
{
    emit contactIsBlockedChanged();
    emit inContactListFlagChanged();
    emit avatarUrlChanged();
    emit displayNameChanged();
    emit detailsInfoChanged();
    emit phoneChanged();
    emit credentialChanged();
}

// Runs for every contact the repository reports, hence the id check; 0 means that no contact is
// set. The property signals go out before readiness, so a view that waits for readyChanged finds
// its bindings already refreshed.
void ContactDetailsPresenter::onContactChanged(QSharedPointer<Contact> contact)
{
    if (!contact || contactId_ == 0 || contact->getId() != contactId_)
        return;
    emitRecordSignals();
    setReady(contact->isLoaded());
    setNotFound(contact->isError());
}

void ContactDetailsPresenter::setSelfContactId(qint64 id)
{
    if (id == selfContactId_)
        return;
    selfContactId_ = id;
    emit selfContactIdChanged(id);
}

// Signals only on a real change, which lets callers set the state after each update without
// checking it first.
void ContactDetailsPresenter::setReady(bool ready)
{
    if (ready == ready_)
        return;
    ready_ = ready;
    emit readyChanged();
}

void ContactDetailsPresenter::setNotFound(bool notFound)
{
    if (notFound == notFound_)
        return;
    notFound_ = notFound;
    emit notFoundChanged();
}

// A refusal is reported at once through the same signal as the service's answer, so the view waits
// for one signal in either case. A record is not required, only an id: a contact not yet fetched
// can be added, while one already in the list is refused.
void ContactDetailsPresenter::addContact()
{
    auto *service = ClientRoot::contactService();
    if (!service || (contact_ && contact_->getInContactListFlag()) || contactId_ == 0) {
        emit contactAddedResult(false);
        return;
    }
    service->requestAddFoundContact(contactId_, {this, [this](qint64, bool ok) { emit contactAddedResult(ok); }});
}

// Stricter than adding: the record must be held and marked as in the contact list, otherwise the
// answer is false and the service is not asked.
void ContactDetailsPresenter::removeContact()
{
    auto *service = ClientRoot::contactService();
    if (!service || !contact_ || !contact_->getInContactListFlag()) {
        emit contactRemovedResult(false);
        return;
    }
    service->requestRemoveContact(contactId_, {this, [this](qint64, bool ok) { emit contactRemovedResult(ok); }});
}

// Needs only an id, so a contact can be blocked before its record is there. Unblocking, in
// contrast, requires a held record that says it is blocked.
void ContactDetailsPresenter::blockContact()
{
    auto *service = ClientRoot::contactService();
    if (!service || contactId_ == 0) {
        emit contactBlockedResult(false);
        return;
    }
    service->setContactBlocked(contactId_, true, {this, [this](qint64, bool ok) { emit contactBlockedResult(ok); }});
}

void ContactDetailsPresenter::unblockContact()
{
    auto *service = ClientRoot::contactService();
    if (!service || !contact_ || !contact_->isBlocked()) {
        emit contactUnblockedResult(false);
        return;
    }
    service->setContactBlocked(contactId_, false, {this, [this](qint64, bool ok) { emit contactUnblockedResult(ok); }});
}

void ContactDetailsPresenter::updateContactNameStrings(const QString &displayName, const QString &companyName)
{
    auto *service = ClientRoot::contactService();
    if (!service) {
        emit displayNameChangeError();
        return;
    }
    service->requestUpdateContactNameStrings(contactId_, displayName, companyName,
                                             {this, [this](bool ok) {
                                                  // Success has no signal of its own:
                                                  // displayNameChanged serves both as the confirmation
                                                  // and as the prompt to read the name again, even if
                                                  // only the company name was edited.
                                                  if (ok)
                                                      emit displayNameChanged();
                                                  else
                                                      emit displayNameChangeError();
                                              }});
}

// Each way out ends in contactAvatarUploaded: false at once for a missing service, a URL that is
// not a local file, or a file that cannot be opened, is too large or cannot be decoded, and
// otherwise whatever the service answers.
void ContactDetailsPresenter::updateContactAvatar(const QUrl &fileUrl)
{
    auto *service = ClientRoot::contactService();
    if (!service || !fileUrl.isLocalFile()) {
        emit contactAvatarUploaded(false);
        return;
    }
    QFile file(fileUrl.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcContactDetailsPresenter) << "Failed to open avatar file: " << file.fileName();
        emit contactAvatarUploaded(false);
        return;
    }
    // The bounds are checked before anything is read or decoded: a huge or sparse file, or a small
    // one that declares a giant picture, would otherwise hold the GUI thread.
    if (file.size() > kMaxAvatarFileBytes) {
        qCWarning(lcContactDetailsPresenter) << "Avatar file is too large: " << file.fileName();
        emit contactAvatarUploaded(false);
        return;
    }
    // One byte more than the limit is asked for, so that a file which grew after the size check
    // shows itself: it yields limit + 1 bytes and is not decoded below, instead of being cut off
    // at the limit and taken for whole.
    const QByteArray bytes = file.read(kMaxAvatarFileBytes + 1);
    file.close();
    // Stays null when a bound is exceeded as well as when decoding fails, so the single check
    // after the block covers both.
    QImage image;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        ImageUtils::pinFormat(reader);
        // The size comes from the picture's header, before its pixels are decoded. A format that
        // does not tell its size gives an invalid one and is refused. The product is taken in 64
        // bits: 100000 x 100000 is 10000000000, which would overflow an int.
        const QSize declared = reader.size();
        if (bytes.size() <= kMaxAvatarFileBytes && declared.isValid()
            && qint64(declared.width()) * declared.height() <= kMaxAvatarPixels)
            reader.read(&image);
    }
    if (image.isNull()) {
        qCWarning(lcContactDetailsPresenter) << "Failed to open avatar file as image!";
        emit contactAvatarUploaded(false);
        return;
    }
    // The picture is decoded once, and both versions are made from it in the sizes the service
    // gives.
    const QByteArray big = ImageUtils::preprocessAvatarImage(image, service->getBigAvatarSize());
    const QByteArray small = ImageUtils::preprocessAvatarImage(image, service->getSmallAvatarSize());
    service->requestUpdateContactAvatar(contactId_, big, small,
                                        {this, [this](CoreApi::UpdateAvatarResult result) {
                                             if (result != CoreApi::UpdateAvatarResult::Ok)
                                                 qWarning() << "requestUpdateContactAvatar result:" << result;
                                             emit contactAvatarUploaded(result == CoreApi::UpdateAvatarResult::Ok);
                                         }});
}

// Deleting is the same request as uploading, with both pictures empty. Only an Ok answer is
// announced.
void ContactDetailsPresenter::deleteContactAvatar()
{
    auto *service = ClientRoot::contactService();
    if (!service)
        return;
    service->requestUpdateContactAvatar(contactId_, {}, {}, {this, [this](CoreApi::UpdateAvatarResult result) {
                                                                 if (result == CoreApi::UpdateAvatarResult::Ok)
                                                                     emit contactAvatarDeleted();
                                                             }});
}

void ContactDetailsPresenter::requestPublishMyContact()
{
    auto *service = ClientRoot::contactService();
    if (!service) {
        emit contactPublished(false);
        return;
    }
    // Set before the request, so that an answer arriving within the call is already recognised as
    // this presenter's.
    publishRequested_ = true;
    service->requestPublishMyContact();
}

// The service's signal reaches every connected presenter; the flag lets only those that asked
// report a result. It is cleared before the signal is emitted, so a handler that publishes again
// at once keeps its new request.
void ContactDetailsPresenter::onPublishContactResult(CoreApi::PublishContactResult result)
{
    if (!publishRequested_)
        return;
    switch (result) {
    case CoreApi::PublishContactResult::Ok:
        publishRequested_ = false;
        emit contactPublished(true);
        break;
    case CoreApi::PublishContactResult::UnknownError:
    case CoreApi::PublishContactResult::NetworkError:
        publishRequested_ = false;
        emit contactPublished(false);
        break;
    // Any other result leaves the request open, and a later Ok or error still ends it.
    default:
        break;
    }
}

// The contact shared is the one passed in, not necessarily the presenter's own. A chat as
// destination is sent to directly; a user as destination first needs their single chat opened, and
// the contact goes to the chat id that comes back.
void ContactDetailsPresenter::shareContact(Int64 destinationId, Int64 contactId, bool isDestinationChat)
{
    auto *chats = ClientRoot::chatService();
    if (!chats) {
        qCCritical(lcContactDetailsPresenter) << objectName() << "shareContact"
                                              << "Chat service is not available!";
        return;
    }
    if (isDestinationChat) {
        chats->requestShareContact(destinationId, contactId);
        return;
    }
    const qint64 shared = contactId;
    chats->requestOpenSingleChat(destinationId, {this, [shared](OpenChatResult result, long long chatId) {
                                                     // The service is looked up anew, since the answer
                                                     // may come after the pointer taken above has gone
                                                     // stale. If the chat was not opened, nothing is
                                                     // shared.
                                                     auto *service = ClientRoot::chatService();
                                                     if (result == OpenChatResult::Opened && service)
                                                         service->requestShareContact(chatId, shared);
                                                 }});
}

ContactDetailsPresenterList::ContactDetailsPresenterList(QObject *parent) : QObject(parent)
{ }

// QML takes plain function pointers here, so the lambdas capture nothing and reach the list
// through the data pointer, the second argument.
QQmlListProperty<ContactDetailsPresenter> ContactDetailsPresenterList::data()
{
    return {this,
            this,
            [](QQmlListProperty<ContactDetailsPresenter> *list, ContactDetailsPresenter *presenter) {
                static_cast<ContactDetailsPresenterList *>(list->data)->add(presenter);
            },
            [](QQmlListProperty<ContactDetailsPresenter> *list) {
                return static_cast<ContactDetailsPresenterList *>(list->data)->count();
            },
            [](QQmlListProperty<ContactDetailsPresenter> *list, int index) {
                return static_cast<ContactDetailsPresenterList *>(list->data)->at(index);
            },
            [](QQmlListProperty<ContactDetailsPresenter> *list) {
                static_cast<ContactDetailsPresenterList *>(list->data)->clear();
            }};
}

// Silently ignores null, a presenter without a contact id and one whose contact is already listed.
// A presenter declared in QML must therefore have its id by the time it is appended.
void ContactDetailsPresenterList::add(ContactDetailsPresenter *presenter)
{
    if (!presenter || presenter->contactId() == 0 || getPresenterFor(presenter->contactId()))
        return;
    presenters_.append(presenter);
}

// The member is emptied before the first deletion, so code that runs while a presenter is
// destroyed sees an empty list and no dangling pointers.
void ContactDetailsPresenterList::clear()
{
    // The list deletes the presenters it made; one that QML declared and appended is its own.
    const QList<ContactDetailsPresenter *> presenters = std::exchange(presenters_, {});
    for (ContactDetailsPresenter *presenter : presenters) {
        if (presenter->parent() == this)
            delete presenter;
    }
}

ContactDetailsPresenter *ContactDetailsPresenterList::at(int index) const
{
    return index >= 0 && index < presenters_.size() ? presenters_.at(index) : nullptr;
}

void ContactDetailsPresenterList::addPresenterFor(Int64 contactId)
{
    if (contactId.value() == 0 || getPresenterFor(contactId))
        return;
    createFor(contactId);
}

// A linear search over the ids the presenters hold now, not those they were added with. The check
// for 0 keeps a listed presenter whose id was later reset from being taken for a match.
ContactDetailsPresenter *ContactDetailsPresenterList::getPresenterFor(Int64 contactId) const
{
    if (contactId.value() == 0)
        return nullptr;
    for (ContactDetailsPresenter *presenter : presenters_) {
        if (presenter->contactId().value() == contactId.value())
            return presenter;
    }
    return nullptr;
}

// Returns the listed presenter if there is one and makes it otherwise, so repeated calls with the
// same id give the same object as long as it stays listed; only id 0 gives null.
ContactDetailsPresenter *ContactDetailsPresenterList::ensurePresenterForId(Int64 contactId)
{
    if (contactId.value() == 0)
        return nullptr;
    if (ContactDetailsPresenter *held = getPresenterFor(contactId))
        return held;
    return createFor(contactId);
}

// Checks neither for 0 nor for duplicates; both callers do so first. Making the list the parent is
// also what clear() goes by to tell the presenters it has to delete.
ContactDetailsPresenter *ContactDetailsPresenterList::createFor(qint64 contactId)
{
    auto *presenter = new ContactDetailsPresenter(this);
    presenter->setContactId(contactId);
    presenters_.append(presenter);
    return presenter;
}

#include "moc_contact_details_presenter.cpp"
