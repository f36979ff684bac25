#include "fake_contact_id_hash_converter.h"


FakeContactIdHashConverter::FakeContactIdHashConverter() : ContactIdHashConverterInterface(false)
{
    addContact(kMyId, QByteArray(kMyHash));
}

void FakeContactIdHashConverter::addContact(qint64 id, const QByteArray &hash, const Contact &flags)
{
    Contact contact = flags;
    contact.hash = hash;
    contacts_.insert(id, contact);
}

void FakeContactIdHashConverter::answerPendingLoads()
{
    const QList<PendingLoad> loads = std::exchange(pendingLoads_, {});
    for (const PendingLoad &load : loads)
        load.done(load.id);
}

QByteArray FakeContactIdHashConverter::getHash(qint64 contactId)
{
    return contacts_.value(contactId).hash;
}

qint64 FakeContactIdHashConverter::findId(const QByteArray &hash) const
{
    for (auto contact = contacts_.constBegin(); contact != contacts_.constEnd(); ++contact) {
        if (contact.value().hash == hash)
            return contact.key();
    }
    return 0;
}

qint64 FakeContactIdHashConverter::findOrAdd(const QByteArray &hash, bool hidden)
{
    if (const qint64 known = findId(hash))
        return known;
    if (addingFails)
        return 0;
    Contact contact;
    contact.hidden = hidden;
    addContact(nextId_, hash, contact);
    return nextId_++;
}

qint64 FakeContactIdHashConverter::getId(const QByteArray &loginHash)
{
    log.record("getId", {loginHash}, true);
    return findOrAdd(loginHash, false);
}

QPair<qint64, QString> FakeContactIdHashConverter::getIdAndName(const QByteArray &loginHash)
{
    const qint64 id = findId(loginHash);
    return {id, contacts_.value(id).name};
}

bool FakeContactIdHashConverter::isContactBlocked(const QByteArray &loginHash)
{
    return contacts_.value(findId(loginHash)).blocked;
}

utility::optional<qint64> FakeContactIdHashConverter::getIdQuery(const ContactByHashQuery &query)
{
    const qint64 id = findId(query.hash);
    if (id == 0)
        return {};
    if (id == kMyId)
        return id;
    const Contact contact = contacts_.value(id);
    const auto matches = [](const utility::optional<bool> &condition, bool flag) {
        return !condition || *condition == flag;
    };
    if (matches(query.hidden, contact.hidden) && matches(query.authorized, contact.authorized)
        && matches(query.needUpdate, contact.needUpdate))
        return id;
    return {};
}

void FakeContactIdHashConverter::requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done,
                                                            bool keepHidden)
{
    log.record("requestAddContactAndUpdate", {loginHash, keepHidden}, true);
    if (loadMode == LoadMode::FailAtOnce) {
        done({});
        return;
    }
    const qint64 id = findOrAdd(loginHash, keepHidden);
    if (id == 0) {
        done({});
        return;
    }
    contacts_[id].needUpdate = false;
    if (!keepHidden)
        contacts_[id].hidden = false;
    if (loadMode == LoadMode::Later)
        pendingLoads_.append({id, std::move(done)});
    else
        done(id);
}

qint64 FakeContactIdHashConverter::addHiddenContact(const QByteArray &loginHash, const QString &name,
                                                    const QString &company)
{
    log.record("addHiddenContact", {loginHash, name, company}, true);
    const qint64 id = findOrAdd(loginHash, true);
    if (id != 0 && contacts_.value(id).name.isEmpty())
        contacts_[id].name = name;
    return id;
}
