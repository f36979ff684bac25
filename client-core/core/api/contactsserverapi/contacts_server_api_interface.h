#pragma once

#include "core/api/contactsserverapi/vcard.h"
#include "core/components/corecomponent.h"
#include "core/network/frontend_protocol_records.h"
#include "core/types/chat_activity.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The contacts model's road to the server: look-ups of users' vCards and avatars, the own vCard,
// activity, the block list, the server-side contact list, contacts' vCards and avatars, and the
// address-book import. Results come back as the callback signals below.
//
// The request operations may be called from any thread; they carry the request onto the
// component's thread (ServerConnectionThread), so answers and requests meet on one thread and
// requests reach the server in the order they were made. parseVCard and packVcard run on the
// calling thread.
class ContactsServerApiInterface : public CoreComponent
{
    Q_OBJECT
public:
    using VCard = zorbel::vcard::VCard;
    using VCardCredential = zorbel::vcard::VCardCredential;

    // One address-book import as the contacts model prepares it. The four lists run in parallel:
    // item i of each belongs to the same contact; they are cut and forwarded, never read.
    struct ImportContactsSessionRequestData
    {
        // Chosen by the caller; the parts' request ids are sessionId + part number.
        qint64 sessionId = 0;
        // Over the whole session.
        qint64 normalizedPhonesCount = 0;
        // Sets the number of parts of 100 contacts.
        qint64 contactsCount = 0;
        QList<QByteArray> hashes;
        QList<QByteArray> normalizedPhones;
        QList<QByteArray> extraTexts1;
        QList<QByteArray> extraTexts2;
    };

    // Of the look-ups, the contact list and the import.
    enum class GetFromServerResult : int {
        Ok = 0,
        NotFound = 1,
        // The same look-up is still waiting, here or at the connection.
        AlreadyRequested = 2,
        UnknownError = 3,
        Rejected = 4,
        // Not signed in, no answer in time, or the connection went down meanwhile.
        NetworkError = 5,
    };
    Q_ENUM(GetFromServerResult)

    enum class PublishMyVCardResult : int {
        Ok = 0,
        AlreadyInProgress = 1,
        UnknownError = 2,
        NetworkError = 3,
    };
    Q_ENUM(PublishMyVCardResult)

    enum class BlockListResult : int {
        Ok = 0,
        // Only an add to the block list is refused this way.
        Rejected = 1,
        UnknownError = 2,
    };
    Q_ENUM(BlockListResult)

    explicit ContactsServerApiInterface(bool dropQueuedCallsWhileDown);

public slots:
    virtual void requestGetUserVCardV2(const QString &login) = 0;
    virtual void requestGetUserVCardByOriginHashV2(const QByteArray &loginHash) = 0;
    virtual void requestGetUserAvatar(const QString &login) = 0;
    virtual void requestGetUserAvatarByOriginHash(const QByteArray &loginHash) = 0;
    // One publish at a time; a second one while the first waits is refused at once.
    virtual void requestPublishMyVCardV2(const VCard &vCard, const QByteArray &encodedAvatar,
                                         const QList<QByteArray> &contactsHashes)
        = 0;
    // Goes out only while signed in; there is no answer.
    virtual void sendMyActivityToUser(QByteArray &receiverHash, CoreApi::ChatActivity activity) = 0;
    // The block-list requests report the caller's id back unchanged.
    virtual void requestGetBlockedContactsList(quint64 opaqueData) = 0;
    virtual void requestAddContactToBlockList(quint64 opaqueData, const QByteArray &loginHash) = 0;
    virtual void requestRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &loginHash) = 0;
    virtual void sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &data) = 0;
    virtual VCard parseVCard(const QByteArray &vCardData) = 0;
    virtual QByteArray packVcard(const VCard &vCard) = 0;
    // The three writes to the contact list survive a restart: they are kept until the server has
    // confirmed them and sent again each time the connection signs in.
    virtual void requestAddToContactList(QByteArray loginHash) = 0;
    virtual void requestRemoveFromContactList(QByteArray loginHash) = 0;
    virtual void requestGetContactList(quint64 lastUpdateTimestamp) = 0;
    virtual void requestSaveContactVCard(const QByteArray &loginHash, const VCard &vCard,
                                         const QByteArray &encodedAvatar)
        = 0;
    virtual void requestGetContactVCard(const QByteArray &loginHash) = 0;
    virtual void requestGetContactAvatar(const QByteArray &loginHash) = 0;

signals:
    void callbackGetUserVCardResult(QByteArray loginHashSearched, GetFromServerResult result, VCard vCard);
    void callbackGetUserAvatarResult(QByteArray loginHashSearched, GetFromServerResult result, QByteArray avatar);
    void callbackPublishMyVCardResult(PublishMyVCardResult result);
    void callbackUserActivityReceived(QByteArray senderHash, CoreApi::ChatActivity activity);
    void callbackBlockedContactsListReceived(qulonglong opaqueData, BlockListResult result,
                                             QList<QByteArray> blockedContacts);
    void callbackAddContactToBlockListResult(qulonglong opaqueData, BlockListResult result);
    void callbackRemoveContactFromBlockListResult(qulonglong opaqueData, BlockListResult result);
    // Once per session with Ok and the totals; once per failing part with its code as errorcode
    // (0 when the answer, not the server, was at fault).
    void callbackImportContactsFromAddressbookResult(qlonglong sessionId, GetFromServerResult result,
                                                     qlonglong importedContactsCount, qlonglong potentialContactsCount,
                                                     qlonglong errorcode);
    void callbackGetContactListResult(QList<ContactListRecord> contacts, GetFromServerResult result);
    void callbackGetContactVCardResult(QByteArray loginHash, GetFromServerResult result, VCard vCard);
    void callbackGetContactAvatarResult(QByteArray loginHash, GetFromServerResult result, QByteArray avatar);
};

Q_DECLARE_METATYPE(ContactsServerApiInterface::ImportContactsSessionRequestData)
