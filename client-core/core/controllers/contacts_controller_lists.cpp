// The lists, getters, search and the smaller server requests of the contacts API.
#include "core/controllers/contacts_controller.h"

#include "core/models/contacts/contactsmodel_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/builtin_values.h"

#include <QPointer>

#include <utility>

namespace CoreApi {

namespace {

using LookupResult = ContactsModelInterface::LookupResult;

// A getter's value goes along only when the contact was found; every other answer is InvalidId.
template<typename Value> ApiValueResult<Value> apiResultOf(LookupResult answer, Value value)
{
    if (answer != LookupResult::Found)
        return {APIResult::InvalidId, Value {}};
    return {APIResult::Ok, std::move(value)};
}

template<typename Value, typename Getter> ApiValueResult<Value> ask(Getter &&getter)
{
    Value value {};
    const LookupResult answer = getter(value);
    return apiResultOf(answer, std::move(value));
}

} // namespace

qint64 ContactsController::getSmallAvatarMaxSize()
{
    return builtin_values::contacts_controller::smallAvatarByteSizeLimit;
}

qint64 ContactsController::getBigAvatarMaxSize()
{
    return builtin_values::contacts_controller::bigAvatarByteSizeLimit;
}

QList<qint64> ContactsController::getContactsList()
{
    QList<qint64> ids;
    contactsModel_->getContactsList(ids);
    return ids;
}

QList<qint64> ContactsController::getContactsListFiltered(QString filter)
{
    QList<qint64> ids;
    contactsModel_->getContactsListFiltered(filter, ids);
    return ids;
}

QList<qint64> ContactsController::getContactsListSorted(SortingOrder order)
{
    return getContactsListFilteredSorted(QString(), order);
}

QList<qint64> ContactsController::getContactsListFilteredSorted(QString filter, SortingOrder order)
{
    QList<qint64> ids;
    contactsModel_->getContactsListSorted(ids, order, filter);
    return ids;
}

void ContactsController::askModelForBlockList(QList<qint64> &heldHere)
{
    // The model keeps only the callback it was given last; this one answers for every request
    // made here, so a second request before the server's answer loses nobody.
    // The model calls it on this thread.
    QPointer<ContactsController> alive(this);
    contactsModel_->getBlockedContactsList(heldHere, [alive](const QList<qint64> &blocked) {
        if (alive)
            alive->onServerBlockList(blocked);
    });
}

void ContactsController::onServerBlockList(const QList<qint64> &blocked)
{
    const QList<BlockedContactsListDelegate> waiting = std::exchange(pendingBlockedListDelegates_, {});
    for (const BlockedContactsListDelegate &delegate : waiting)
        delegate.callOnce(blocked);
    if (blockedListAnnounced_)
        emit callbackBlockedContactsListResult(blocked);
}

QList<qint64> ContactsController::getBlockedContactsList(BlockedContactsListDelegate blockedListDelegate)
{
    pendingBlockedListDelegates_.append(std::move(blockedListDelegate));
    QList<qint64> ids;
    askModelForBlockList(ids);
    return ids;
}

void ContactsController::requestBlockedContactsList()
{
    blockedListAnnounced_ = true;
    QList<qint64> discarded;
    askModelForBlockList(discarded);
}

qlonglong ContactsController::getMyContactId()
{
    if (!accountModel_ || !accountModel_->isPresent())
        return 0;
    return accountModel_->getSelfContactId();
}

Int64Result ContactsController::getSupportContactId()
{
    if (const auto support = contactsModel_->getSupportContactIdInfo())
        return {APIResult::Ok, *support};
    return {APIResult::InvalidId, -1};
}

Int64Result ContactsController::getContactColorId(qlonglong chatId)
{
    return ask<qint64>([&](qint64 &value) { return contactsModel_->getContactColorId(chatId, value); });
}

StringResult ContactsController::getContactName(qlonglong contactId)
{
    return ask<QString>([&](QString &value) { return contactsModel_->getContactName(contactId, value); });
}

StringResult ContactsController::getContactCompany(qlonglong contactId)
{
    return ask<QString>([&](QString &value) { return contactsModel_->getContactCompany(contactId, value); });
}

StringResult ContactsController::getContactDisplayName(qlonglong contactId)
{
    return ask<QString>([&](QString &value) { return contactsModel_->getContactDisplayName(contactId, value); });
}

ByteArrayResult ContactsController::getContactPhoto(qlonglong contactId)
{
    return getContactSmallAvatarV2(contactId);
}

ByteArrayResult ContactsController::getContactSmallAvatarV2(qlonglong contactId)
{
    return ask<QByteArray>([&](QByteArray &value) { return contactsModel_->getContactSmallAvatar(contactId, value); });
}

ByteArrayResult ContactsController::getContactBigAvatarV2(qlonglong contactId)
{
    QByteArray avatar;
    const LookupResult answer = contactsModel_->getContactBigAvatar(contactId, avatar);
    if (answer == LookupResult::NoBigAvatar) {
        // The small one stands in until the big one arrives as a change of the avatar.
        contactsModel_->requestContactAvatar(contactId);
        return getContactSmallAvatarV2(contactId);
    }
    return apiResultOf(answer, std::move(avatar));
}

BoolResult ContactsController::isContactSmallAvatarEmpty(qlonglong contactId)
{
    const ByteArrayResult avatar = getContactSmallAvatarV2(contactId);
    return {avatar.result, avatar.value.isEmpty()};
}

CredentialListResult ContactsController::getContactKnownCredentials(qlonglong contactId)
{
    return ask<QList<Credential>>(
        [&](QList<Credential> &value) { return contactsModel_->getContactKnownCredentials(contactId, value); });
}

ByteArrayResult ContactsController::getContactHash(qlonglong contactId)
{
    return ask<QByteArray>([&](QByteArray &value) { return contactsModel_->getContactHash(contactId, value); });
}

BoolResult ContactsController::isContactRegistered(qlonglong contactId)
{
    return ask<bool>([&](bool &value) { return contactsModel_->isContactRegistered(contactId, value); });
}

BoolResult ContactsController::isContactAuthorized(qlonglong contactId)
{
    return ask<bool>([&](bool &value) { return contactsModel_->isContactAuthorized(contactId, value); });
}

BoolResult ContactsController::isContactBlocked(qlonglong contactId)
{
    return ask<bool>([&](bool &value) { return contactsModel_->isContactBlocked(contactId, value); });
}

BoolResult ContactsController::isContactFavorites(qlonglong contactId)
{
    return ask<bool>([&](bool &value) { return contactsModel_->isContactFavorites(contactId, value); });
}

BoolResult ContactsController::isContactInvited(qlonglong contactId)
{
    return ask<bool>([&](bool &value) { return contactsModel_->isContactInvited(contactId, value); });
}

BoolResult ContactsController::inContactsList(qlonglong contactId)
{
    bool hidden = true;
    if (contactsModel_->isContactHidden(contactId, hidden) != LookupResult::Found)
        return {APIResult::InvalidId, false};
    return {APIResult::Ok, !hidden};
}

ContactInfoResult ContactsController::getContactInfo(qlonglong contactId)
{
    return ask<ContactInfo>([&](ContactInfo &value) { return contactsModel_->getContactInfo(contactId, value); });
}

void ContactsController::requestContactSearch(QString credential)
{
    // Never the credential itself: phone numbers and e-mail addresses stay out of the logs.
    qCDebug(lcContactsController).noquote() << objectName() << "requestContactSearch";
    contactsModel_->requestContactSearch(credential, false);
}

void ContactsController::requestContactSearchV2(QString credential, bool needIgnoreMyContact)
{
    qCDebug(lcContactsController).noquote()
        << objectName() << "requestContactSearchV2" << (needIgnoreMyContact ? "true" : "false");
    contactsModel_->requestContactSearch(credential, needIgnoreMyContact);
}

APIResult ContactsController::sendMyActivityToContact(qlonglong contactId, ChatActivity activity)
{
    return contactsModel_->sendMyActivityToContact(contactId, activity) == APIResult::Ok ? APIResult::Ok
                                                                                         : APIResult::InvalidId;
}

void ContactsController::requestPublishMyContactV2()
{
    contactsModel_->requestPublishContactV2(getMyContactId());
}

void ContactsController::requestContactUpdate(qlonglong contactId)
{
    contactsModel_->requestContactUpdate(contactId);
}

} // namespace CoreApi
