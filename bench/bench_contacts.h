#pragma once

// What the contacts benches share: a server API that stays silent, and a large address book stored
// straight into the contacts storage.
//
//   auto api = std::make_shared<SilentContactsServerApi>();     the model needs one that is up
//   storeContacts(storage, 5000)                                  names of eight mixed-case letters

#include "core/api/contactsserverapi/contacts_server_api_interface.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/storages/local_contacts_storage.h"

#include <QChar>
#include <QLatin1Char>
#include <QString>

#include <random>

// Nothing is asked of it while the model is offline.
class SilentContactsServerApi : public ContactsServerApiInterface
{
public:
    SilentContactsServerApi() : ContactsServerApiInterface(false) { }
    void requestGetUserVCardV2(const QString &) override { }
    void requestGetUserVCardByOriginHashV2(const QByteArray &) override { }
    void requestGetUserAvatar(const QString &) override { }
    void requestGetUserAvatarByOriginHash(const QByteArray &) override { }
    void requestPublishMyVCardV2(const VCard &, const QByteArray &, const QList<QByteArray> &) override { }
    void sendMyActivityToUser(QByteArray &, CoreApi::ChatActivity) override { }
    void requestGetBlockedContactsList(quint64) override { }
    void requestAddContactToBlockList(quint64, const QByteArray &) override { }
    void requestRemoveContactFromBlockList(quint64, const QByteArray &) override { }
    void sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &) override { }
    VCard parseVCard(const QByteArray &) override { return {}; }
    QByteArray packVcard(const VCard &) override { return {}; }
    void requestAddToContactList(QByteArray) override { }
    void requestRemoveFromContactList(QByteArray) override { }
    void requestGetContactList(quint64) override { }
    void requestSaveContactVCard(const QByteArray &, const VCard &, const QByteArray &) override { }
    void requestGetContactVCard(const QByteArray &) override { }
    void requestGetContactAvatar(const QByteArray &) override { }
};

// Each contact has a login and a phone number, a name and a company; the names come in no
// particular order and of mixed case, so a sort has real work to do.
inline bool storeContacts(LocalContactsStorage &storage, int count)
{
    std::mt19937 random(12);
    std::uniform_int_distribution<int> letter(0, 25);
    if (!storage.beginTransaction())
        return false;
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int length = 0; length < 8; ++length)
            name.append(QChar(QLatin1Char(char((length == 0 || i % 3 == 0 ? 'A' : 'a') + letter(random)))));
        const QString login = QStringLiteral("user%1").arg(i);
        const QString phone = QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'));
        qint64 id = 0;
        if (!storage.addNewContact(
                {{CoreApi::CredentialType::Username, login}, {CoreApi::CredentialType::Phone, phone}}, id)
            || !storage.updateContactNameStrings(id, name, QStringLiteral("Company %1").arg(i % 100))
            || !storage.updateContactRegistered(ContactsModel::makeLoginHash(login), true))
            return false;
    }
    return storage.commitTransaction();
}

