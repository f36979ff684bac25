#include "fake_contacts_model.h"

FakeContactsModel::FakeContactsModel(std::shared_ptr<FakeContactIdHashConverter> converter)
    : ContactsModelInterface(false), converter_(std::move(converter))
{ }

FakeContactsModel::LookupResult FakeContactsModel::getContactIdBySaltedHash(const QByteArray &saltedHash, qint64 &id)
{
    log.record("getContactIdBySaltedHash", {saltedHash}, true);
    const auto found = saltedHashes.constFind(saltedHash);
    if (found == saltedHashes.constEnd())
        return LookupResult::Unknown;
    id = *found;
    return LookupResult::Found;
}

FakeContactsModel::LookupResult FakeContactsModel::getContactHash(qint64 id, QByteArray &hash)
{
    const QByteArray known = converter_->contact(id).hash;
    if (known.isEmpty())
        return LookupResult::Unknown;
    hash = known;
    return LookupResult::Found;
}

FakeContactsModel::LookupResult FakeContactsModel::isContactBlocked(qint64 id, bool &value)
{
    const FakeContactIdHashConverter::Contact contact = converter_->contact(id);
    if (contact.hash.isEmpty())
        return LookupResult::Unknown;
    value = contact.blocked;
    return LookupResult::Found;
}

void FakeContactsModel::requestAddContactWithDataByOriginHash(const QByteArray &hash, ContactLoaded onDone,
                                                              bool keepHidden)
{
    log.record("requestAddContactWithDataByOriginHash", {hash, keepHidden}, true);
    converter_->requestAddContactAndUpdate(hash, std::move(onDone), keepHidden);
}

FakeContactsModel::LookupResult FakeContactsModel::getContactDisplayName(qint64 id, QString &name)
{
    const FakeContactIdHashConverter::Contact contact = converter_->contact(id);
    if (contact.hash.isEmpty())
        return LookupResult::Unknown;
    name = contact.name;
    return LookupResult::Found;
}

#include "moc_fake_contacts_model.cpp"
