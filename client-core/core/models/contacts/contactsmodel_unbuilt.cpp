// The operations and answers of the areas still to come: the own profile, activity, the
// address-book import and the special contacts. Each answers the least it can and changes
// nothing, so the class is whole and its callers see a plain refusal.
#include "core/models/contacts/contactsmodel.h"

namespace {
enum : int { kRefused = 2 };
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

CoreApi::APIResult ContactsModel::sendMyActivityToContact(qint64, CoreApi::ChatActivity)
{
    return CoreApi::APIResult::InvalidId;
}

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

void ContactsModel::onPublishMyVCardResultInternal(ContactsServerApiInterface::PublishMyVCardResult)
{ }

void ContactsModel::onUserActivityReceivedInternal(QByteArray, CoreApi::ChatActivity)
{ }

void ContactsModel::ImportContactsFromAddressbookResult(qlonglong, ContactsServerApiInterface::GetFromServerResult,
                                                        qlonglong, qlonglong, qlonglong)
{ }
