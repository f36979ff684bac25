// The operations and answers of the areas still to come: avatars, the block list's answers, search,
// the own profile, activity, the address-book import, the special contacts and the card results
// of the list sync. Each answers the least it can and changes nothing, so the class is whole and
// its callers see a plain refusal.
#include "core/models/contacts/contactsmodel.h"

namespace {
enum : int { kUnknown = 1, kRefused = 2, kNoBigAvatar = 3 };
} // namespace

qint64 ContactsModel::addHiddenContact(const QByteArray &loginHash, const QString &, const QString &)
{
    const auto contact = getContactByCredentialHash(loginHash);
    return contact ? contact->id : 0;
}

int ContactsModel::addCommentatorContact(const QByteArray &, const QByteArray &, qint64 &)
{
    return kRefused;
}

void ContactsModel::addPredefinedContacts()
{ }

int ContactsModel::updateContactSmallAvatar(qint64 id, const QByteArray &, bool, bool)
{
    return getContactByContactId(id) ? kRefused : kUnknown;
}

int ContactsModel::updateContactBigAvatar(qint64 id, const QByteArray &, bool, bool)
{
    return getContactByContactId(id) ? kRefused : kUnknown;
}

void ContactsModel::loadContactBigAvatarToCache(qint64)
{ }

void ContactsModel::getBlockedContactsList(QList<qint64> &, BlockedListContinuation)
{ }

int ContactsModel::getContactBigAvatar(qint64 id, QByteArray &)
{
    return getContactByContactId(id) ? kNoBigAvatar : kUnknown;
}

CoreApi::APIResult ContactsModel::sendMyActivityToContact(qint64, CoreApi::ChatActivity)
{
    return CoreApi::APIResult::InvalidId;
}

void ContactsModel::requestContactAvatar(qint64)
{ }

void ContactsModel::requestContactSearch(const QString &, bool)
{ }

void ContactsModel::requestContactSearchByHash(const QByteArray &, const QString &)
{ }

void ContactsModel::requestPublishContactV2(qint64)
{ }

bool ContactsModel::sendImportContactsFromAddressbook(qint64, const QString &, int *newContacts)
{
    if (newContacts)
        *newContacts = 0;
    return false;
}

void ContactsModel::onProfileUpdated(const QByteArray &)
{ }

void ContactsModel::onProfileUpdatedV2(const QByteArray &, const QByteArray &)
{ }

void ContactsModel::onImportContactsFromAddressbookData(qint64, const QList<QByteArray> &, std::function<void()>)
{ }

void ContactsModel::onContactUpdatedOnOtherDevice()
{ }

void ContactsModel::onUserJoinedMessenger(const QByteArray &, const QByteArray &)
{ }

void ContactsModel::onContactListImported()
{ }

void ContactsModel::onGetUserVCardResultInternal(QByteArray, ContactsServerApiInterface::GetFromServerResult,
                                                 ContactsServerApiInterface::VCard)
{ }

void ContactsModel::onGetUserAvatarResult(QByteArray, ContactsServerApiInterface::GetFromServerResult, QByteArray)
{ }

void ContactsModel::onPublishMyVCardResultInternal(ContactsServerApiInterface::PublishMyVCardResult)
{ }

void ContactsModel::onUserActivityReceivedInternal(QByteArray, CoreApi::ChatActivity)
{ }

void ContactsModel::onBlockedContactsListReceived(qulonglong, ContactsServerApiInterface::BlockListResult,
                                                  QList<QByteArray>)
{ }

void ContactsModel::onAddContactToBlockListResult(qulonglong, ContactsServerApiInterface::BlockListResult)
{ }

void ContactsModel::onRemoveContactFromBlockListResult(qulonglong, ContactsServerApiInterface::BlockListResult)
{ }

void ContactsModel::ImportContactsFromAddressbookResult(qlonglong, ContactsServerApiInterface::GetFromServerResult,
                                                        qlonglong, qlonglong, qlonglong)
{ }

void ContactsModel::onGetContactListResult(QList<ContactListRecord>, ContactsServerApiInterface::GetFromServerResult)
{ }

void ContactsModel::onGetContactVCardResult(QByteArray, ContactsServerApiInterface::GetFromServerResult,
                                            ContactsServerApiInterface::VCard)
{ }

void ContactsModel::onGetUserVCardResult(QByteArray, ContactsServerApiInterface::GetFromServerResult,
                                         ContactsServerApiInterface::VCard)
{ }

void ContactsModel::onGetContactAvatarResult(QByteArray, ContactsServerApiInterface::GetFromServerResult, QByteArray)
{ }
