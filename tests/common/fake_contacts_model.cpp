#include "fake_contacts_model.h"

FakeContactsModel::FakeContactsModel(std::shared_ptr<FakeContactIdHashConverter> converter)
    : ContactsModelInterface(false), converter_(std::move(converter))
{ }

int FakeContactsModel::getContactIdBySaltedHash(const QByteArray &saltedHash, qint64 &id)
{
    log.record("getContactIdBySaltedHash", {saltedHash}, true);
    const auto found = saltedHashes.constFind(saltedHash);
    if (found == saltedHashes.constEnd())
        return 1;
    id = *found;
    return 0;
}

int FakeContactsModel::getContactHash(qint64 id, QByteArray &hash)
{
    const QByteArray known = converter_->contact(id).hash;
    if (known.isEmpty())
        return 1;
    hash = known;
    return 0;
}

int FakeContactsModel::isContactBlocked(qint64 id, bool &value)
{
    const FakeContactIdHashConverter::Contact contact = converter_->contact(id);
    if (contact.hash.isEmpty())
        return 1;
    value = contact.blocked;
    return 0;
}

void FakeContactsModel::requestAddContactWithDataByOriginHash(const QByteArray &hash, ContactLoaded onDone,
                                                              bool keepHidden)
{
    log.record("requestAddContactWithDataByOriginHash", {hash, keepHidden}, true);
    converter_->requestAddContactAndUpdate(hash, std::move(onDone), keepHidden);
}

int FakeContactsModel::getContactDisplayName(qint64 id, QString &name)
{
    const FakeContactIdHashConverter::Contact contact = converter_->contact(id);
    if (contact.hash.isEmpty())
        return 1;
    name = contact.name;
    return 0;
}

#include "moc_fake_contacts_model.cpp"
