#pragma once

// The contact-id converter for the tests of the chats and messages models: a table of contacts by
// id and login hash, with the user as contact kMyId under kMyHash. It lives on the thread that
// makes it, the models' thread in the core too.
//
//   auto contacts = std::make_shared<FakeContactIdHashConverter>();   not initialized: call
//                                                                     initialize()
//   contacts->addContact(id, hash)      a known contact; hidden, authorized and needUpdate as given
//   contacts->setMyHash(hash)           the user's login hash, kMyHash until set
//   getId of an unknown hash adds a contact with the next free id (from 1000) whose profile still
//   needs an update, or answers 0 when `addingFails` is set; addHiddenContact adds one marked
//   hidden.
//   getIdQuery answers a known hash when every condition set matches (the user always matches).
//   requestAddContactAndUpdate answers as `loadMode` says:
//     AtOnce     done(id) before it returns (the contact is added first when unknown), its profile
//                loaded (needUpdate false);
//     Later      the contact is added and the request waits, oldest first:
//                answerNextLoad() loads the oldest one's profile and answers it with its id,
//                failNextLoad() answers it with nothing, answerPendingLoads() answers all with ids;
//     FailAtOnce done(nothing) before it returns, and nothing is added.
//   With `addingFails`, an unknown hash is answered with nothing at once in every mode.
//   isImportSessionKnown answers whether `knownImportSessions` holds the session.
//   keepChatMember records the id in `keptChatMembers`.
//   pendingLoadHashes(): the hashes of the waiting requests, oldest first.
//   log: every getId, requestAddContactAndUpdate and addHiddenContact with its arguments.

#include "call_log.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"

#include <QHash>
#include <QList>
#include <QSet>

class FakeContactIdHashConverter : public ContactIdHashConverterInterface
{
    Q_OBJECT
public:
    static constexpr qint64 kMyId = 1;
    static constexpr const char kMyHash[] = "my-login-hash";
    static constexpr qint64 kFirstAddedId = 1000;

    enum class LoadMode { AtOnce, Later, FailAtOnce };

    struct Contact
    {
        QByteArray hash;
        QString name;
        bool hidden = false;
        bool authorized = true;
        bool needUpdate = false;
        bool blocked = false;
    };

    FakeContactIdHashConverter();

    // Test side.
    void addContact(qint64 id, const QByteArray &hash) { addContact(id, hash, Contact()); }
    void addContact(qint64 id, const QByteArray &hash, const Contact &flags);
    // The user under another login hash (the one a server gave the account, say).
    void setMyHash(const QByteArray &hash);
    Contact contact(qint64 id) const { return contacts_.value(id); }
    int pendingLoads() const { return int(pendingLoads_.size()); }
    QList<QByteArray> pendingLoadHashes() const;
    // False when no request waits.
    bool answerNextLoad();
    bool failNextLoad();
    void answerPendingLoads();

    CallLog log;
    bool addingFails = false;
    QSet<qint64> knownImportSessions;
    // Every id passed to keepChatMember.
    QSet<qint64> keptChatMembers;
    LoadMode loadMode = LoadMode::AtOnce;

    QByteArray getHash(qint64 contactId) override;
    qint64 getId(const QByteArray &loginHash) override;
    QPair<qint64, QString> getIdAndName(const QByteArray &loginHash) override;
    bool isContactBlocked(const QByteArray &loginHash) override;
    utility::optional<qint64> getIdQuery(const ContactByHashQuery &query) override;
    qint64 getMyId() override { return kMyId; }
    QByteArray getMyHash() override { return contacts_.value(kMyId).hash; }
    qint64 getMyDeviceHash() override { return 0; }
    bool isImportSessionKnown(qint64 sessionId) override { return knownImportSessions.contains(sessionId); }
    void requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done, bool keepHidden) override;
    qint64 addHiddenContact(const QByteArray &loginHash, const QString &name, const QString &company) override;
    void keepChatMember(qint64 contactId) override { keptChatMembers.insert(contactId); }

    void onProfileUpdated(const QByteArray &) override { }
    void onProfileUpdatedV2(const QByteArray &, const QByteArray &) override { }
    void onImportContactsFromAddressbookData(qint64, const QList<QByteArray> &, std::function<void()>) override { }
    void onContactUpdatedOnOtherDevice() override { }
    void onUserJoinedMessenger(const QByteArray &, const QByteArray &) override { }
    void onContactListImported() override { }

private:
    qint64 findId(const QByteArray &hash) const;
    // The id of the contact with that hash, added when unknown; 0 when adding fails.
    qint64 findOrAdd(const QByteArray &hash, bool hidden);

    struct PendingLoad
    {
        qint64 id = 0;
        bool keepHidden = true;
        ContactLoaded done;
    };

    // The profile arrives: the contact needs no update, and is shown unless kept hidden.
    void loadProfile(qint64 id, bool keepHidden);

    QHash<qint64, Contact> contacts_;
    QHash<QByteArray, qint64> idsByHash_;
    QList<PendingLoad> pendingLoads_;
    qint64 nextId_ = kFirstAddedId;
};

Q_DECLARE_METATYPE(FakeContactIdHashConverter::LoadMode)
