#pragma once

#include "core/components/corecomponent.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// The contacts model as the chats and messages models see it: local contact ids and the login
// hashes under which the server knows users, the user's own identity, and the notices that
// service messages bring about contacts. Every operation runs on the contacts model's thread (the
// core execution thread, shared with the chats and messages models), called directly.
class ContactIdHashConverterInterface : public CoreComponent
{
    Q_OBJECT
public:
    // Each condition that is set must equal the contact's flag of that name; the user's own contact
    // always matches its hash.
    struct ContactByHashQuery
    {
        QByteArray hash;
        utility::optional<bool> hidden;
        utility::optional<bool> authorized;
        utility::optional<bool> needUpdate;
    };

    using ContactLoaded = std::function<void(utility::optional<qint64>)>;

    using CoreComponent::CoreComponent;

    // The login hash of the contact's first credential; empty (and a failed check) when unknown.
    virtual QByteArray getHash(qint64 contactId) = 0;
    // The owner of the hash; an unknown hash adds a registered contact, asks for its profile and
    // gives the new id, or 0 when it cannot be added.
    virtual qint64 getId(const QByteArray &loginHash) = 0;
    // The owner's id and display name; (0, empty) for an unknown hash, which adds nothing.
    virtual QPair<qint64, QString> getIdAndName(const QByteArray &loginHash) = 0;
    // False for an unknown hash.
    virtual bool isContactBlocked(const QByteArray &loginHash) = 0;
    // Never adds a contact.
    virtual utility::optional<qint64> getIdQuery(const ContactByHashQuery &query) = 0;
    virtual qint64 getMyId() = 0;
    virtual QByteArray getMyHash() = 0;
    virtual qint64 getMyDeviceHash() = 0;
    // An address-book import of that session was started on this device.
    virtual bool isImportSessionKnown(qint64 sessionId) = 0;
    // Makes sure a contact with that hash exists with a loaded profile, then calls done exactly
    // once, possibly before returning: with the id, or with nothing when it cannot be added or its
    // profile cannot be loaded. With keepHidden false a hidden contact is shown and announced.
    virtual void requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done, bool keepHidden) = 0;
    // The id of the contact with that hash; when there is none, a hidden registered contact with
    // the two name strings is added. 0 when it cannot be added.
    virtual qint64 addHiddenContact(const QByteArray &loginHash, const QString &name, const QString &company) = 0;
    // The contact is a chat's member now: one that only a search brought stays (hidden) past a
    // restart, for the chat would lose its name, avatar and peer otherwise. Unknown ids are ignored.
    virtual void keepChatMember(qint64 contactId) = 0;

public slots:
    virtual void onProfileUpdated(const QByteArray &userHash) = 0;
    virtual void onProfileUpdatedV2(const QByteArray &userHash, const QByteArray &vCardData) = 0;
    virtual void onImportContactsFromAddressbookData(qint64 sessionId, const QList<QByteArray> &data,
                                                     std::function<void()> onSuccess)
        = 0;
    virtual void onContactUpdatedOnOtherDevice() = 0;
    virtual void onUserJoinedMessenger(const QByteArray &joinedUserLoginHash, const QByteArray &joinedUserVCard) = 0;
    virtual void onContactListImported() = 0;

signals:
    void callbackMyProfileUpdated();
};
