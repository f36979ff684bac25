#include "fake_contacts_manager.h"

#include <QMutexLocker>

void FakeContactsManager::setContact(qint64 contactId, const ContactRow &row)
{
    const QMutexLocker locker(&tableLock_);
    if (!contacts_.contains(contactId))
        order_.append(contactId);
    contacts_.insert(contactId, row);
}

void FakeContactsManager::setMyContactId(qint64 contactId)
{
    const QMutexLocker locker(&tableLock_);
    myContactId_ = contactId;
}

FakeContactsManager::ContactRow FakeContactsManager::row(qint64 contactId) const
{
    const QMutexLocker locker(&tableLock_);
    return contacts_.value(contactId);
}

CoreApi::BoolResult FakeContactsManager::isContactSmallAvatarEmpty(qlonglong contactId)
{
    record(QStringLiteral("isContactSmallAvatarEmpty"), {contactId});
    return row(contactId).smallAvatarEmpty;
}

CoreApi::StringResult FakeContactsManager::getContactCompany(qlonglong contactId)
{
    record(QStringLiteral("getContactCompany"), {contactId});
    return row(contactId).company;
}

CoreApi::StringResult FakeContactsManager::getContactDisplayName(qlonglong contactId)
{
    record(QStringLiteral("getContactDisplayName"), {contactId});
    return row(contactId).displayName;
}

CoreApi::CredentialListResult FakeContactsManager::getContactKnownCredentials(qlonglong contactId)
{
    record(QStringLiteral("getContactKnownCredentials"), {contactId});
    return row(contactId).credentials;
}

CoreApi::BoolResult FakeContactsManager::isContactBlocked(qlonglong contactId)
{
    record(QStringLiteral("isContactBlocked"), {contactId});
    return row(contactId).blocked;
}

CoreApi::BoolResult FakeContactsManager::inContactsList(qlonglong contactId)
{
    record(QStringLiteral("inContactsList"), {contactId});
    return row(contactId).inList;
}

QList<qint64> FakeContactsManager::getContactsList()
{
    record(QStringLiteral("getContactsList"), {});
    const QMutexLocker locker(&tableLock_);
    return order_;
}

qlonglong FakeContactsManager::getMyContactId()
{
    record(QStringLiteral("getMyContactId"), {});
    const QMutexLocker locker(&tableLock_);
    return myContactId_;
}

void FakeContactsManager::requestContactSearch(QString credential)
{
    record(QStringLiteral("requestContactSearch"), {credential});
}
