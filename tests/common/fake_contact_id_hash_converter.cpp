/*
 * Keeps contacts by id with an index from hash to id, and registers unknown hashes on demand.
 * Lookups go through findId, which answers 0 for an unknown hash, while getId,
 * requestAddContactAndUpdate and addHiddenContact go through findOrAdd and may create the contact.
 * Loads asked for in Later mode queue up until the test answers or fails them, oldest first.
 */
#include "fake_contact_id_hash_converter.h"

FakeContactIdHashConverter::FakeContactIdHashConverter() : ContactIdHashConverterInterface(false)
{
    addContact(kMyId, QByteArray(kMyHash));
}

// Replaces the contact under this id; any hash inside the flags is overwritten by the hash
// argument.
void FakeContactIdHashConverter::addContact(qint64 id, const QByteArray &hash, const Contact &flags)
{
    Contact contact = flags;
    contact.hash = hash;
    contacts_.insert(id, contact);
    idsByHash_.insert(hash, id);
}

void FakeContactIdHashConverter::setMyHash(const QByteArray &hash)
{
    // Must come before addContact, which overwrites the old hash needed here to find the index
    // entry.
    idsByHash_.remove(contacts_.value(kMyId).hash);
    addContact(kMyId, hash);
}

QList<QByteArray> FakeContactIdHashConverter::pendingLoadHashes() const
{
    QList<QByteArray> hashes;
    for (const PendingLoad &load : pendingLoads_)
        hashes.append(contacts_.value(load.id).hash);
    return hashes;
}

bool FakeContactIdHashConverter::answerNextLoad()
{
    if (pendingLoads_.isEmpty())
        return false;
    // Taken off the queue before the continuation runs, so the continuation may ask for further
    // loads. The profile is updated first, so it sees the loaded flags.
    const PendingLoad load = pendingLoads_.takeFirst();
    loadProfile(load.id, load.keepHidden);
    load.done(load.id);
    return true;
}

bool FakeContactIdHashConverter::failNextLoad()
{
    if (pendingLoads_.isEmpty())
        return false;
    // The contact stays registered and its flags stay as they were; only the continuation learns
    // of the failure, through an empty value.
    pendingLoads_.takeFirst().done({});
    return true;
}

void FakeContactIdHashConverter::answerPendingLoads()
{
    // Answers may ask for more: those wait for the next call.
    const int count = pendingLoads_.size();
    // With two loads waiting and the first continuation asking for a third, two are answered and
    // one remains. The loop also stops early if a continuation drains the queue itself.
    for (int i = 0; i < count && answerNextLoad(); ++i) { }
}

void FakeContactIdHashConverter::loadProfile(qint64 id, bool keepHidden)
{
    contacts_[id].needUpdate = false;
    if (!keepHidden)
        contacts_[id].hidden = false;
}

QByteArray FakeContactIdHashConverter::getHash(qint64 contactId)
{
    return contacts_.value(contactId).hash;
}

qint64 FakeContactIdHashConverter::findId(const QByteArray &hash) const
{
    const qint64 id = idsByHash_.value(hash);
    // Re-adding an id under another hash leaves the old index entry behind. If contact 7 went from
    // hash A to B, A still leads to 7, but the comparison fails and A answers 0.
    return contacts_.value(id).hash == hash ? id : 0;
}

qint64 FakeContactIdHashConverter::findOrAdd(const QByteArray &hash, bool hidden)
{
    if (const qint64 known = findId(hash))
        return known;
    // Affects unknown hashes only; known contacts were already returned above.
    if (addingFails)
        return 0;
    // Registered, its profile still to come.
    Contact contact;
    contact.hidden = hidden;
    contact.needUpdate = true;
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
    // The user's own contact matches whatever conditions the query sets.
    if (id == kMyId)
        return id;
    const Contact contact = contacts_.value(id);
    // A condition that is not set accepts either flag value; those that are set must all hold.
    const auto matches
        = [](const utility::optional<bool> &condition, bool flag) { return !condition || *condition == flag; };
    if (matches(query.hidden, contact.hidden) && matches(query.authorized, contact.authorized)
        && matches(query.needUpdate, contact.needUpdate))
        return id;
    return {};
}

void FakeContactIdHashConverter::requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done,
                                                            bool keepHidden)
{
    log.record("requestAddContactAndUpdate", {loginHash, keepHidden}, true);
    // Fails before registering, so an unknown hash stays unknown. In Later mode the contact exists
    // as soon as the request is made.
    if (loadMode == LoadMode::FailAtOnce) {
        done({});
        return;
    }
    const qint64 id = findOrAdd(loginHash, keepHidden);
    if (id == 0) {
        done({});
        return;
    }
    if (loadMode == LoadMode::Later) {
        pendingLoads_.append({id, keepHidden, std::move(done)});
        return;
    }
    loadProfile(id, keepHidden);
    done(id);
}

qint64 FakeContactIdHashConverter::addHiddenContact(const QByteArray &loginHash, const QString &name,
                                                    const QString &company)
{
    log.record("addHiddenContact", {loginHash, name, company}, true);
    const qint64 id = findOrAdd(loginHash, true);
    // A known contact keeps its name and hidden flag; only an empty name is filled in. The company
    // is just logged.
    if (id != 0 && contacts_.value(id).name.isEmpty())
        contacts_[id].name = name;
    return id;
}

#include "moc_fake_contact_id_hash_converter.cpp"
