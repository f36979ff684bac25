#pragma once

// A contacts server API that sends nothing: it logs each request with its arguments, and the test
// answers by emitting the interface's signals itself.
//
//   auto api = std::make_shared<FakeContactsServerApi>();   // lives on the test's thread
//   api->callsNamed("requestGetUserVCardV2").at(0).at(0).toString()   the text asked for
//   emit api->callbackGetContactListResult(records, result);
//   api->answerUserVCard(hash, result, card);   ends that user's card look-up, then answers
//
// As the real API, it keeps one card look-up per hash: a user card asked for again while one is
// waiting is answered Pending at once with an empty card and not logged; a contact card asked for
// again is neither logged nor answered. Only the answer* calls end a look-up.
// parseVCard and packVcard use the real card codec. The test side is thread-safe; the fake
// initializes like any component.

#include "call_log.h"
#include "core/api/contactsserverapi/contacts_server_api_interface.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class CoreThread;

class FakeContactsServerApi : public ContactsServerApiInterface
{
    Q_OBJECT
public:
    using Call = CallLog::Call;

    explicit FakeContactsServerApi(const std::shared_ptr<CoreThread> &thread = nullptr);
    ~FakeContactsServerApi() override;

    // Test side: any thread.
    QStringList callNames() const { return log_.callNames(); }
    QList<QVariantList> callsNamed(const QString &name) const { return log_.callsNamed(name); }
    int callCount(const QString &name) const { return log_.callCount(name); }
    void clearCalls() { log_.clear(); }
    void answerUserVCard(const QByteArray &loginHash, GetFromServerResult result, const VCard &card = VCard());
    void answerContactVCard(const QByteArray &loginHash, GetFromServerResult result, const VCard &card = VCard());

public slots:
    void requestGetUserVCardV2(const QString &login) override;
    void requestGetUserVCardByOriginHashV2(const QByteArray &loginHash) override;
    void requestGetUserAvatar(const QString &login) override;
    void requestGetUserAvatarByOriginHash(const QByteArray &loginHash) override;
    void requestPublishMyVCardV2(const VCard &vCard, const QByteArray &encodedAvatar,
                                 const QList<QByteArray> &contactsHashes) override;
    void sendMyActivityToUser(QByteArray &receiverHash, CoreApi::ChatActivity activity) override;
    void requestGetBlockedContactsList(quint64 opaqueData) override;
    void requestAddContactToBlockList(quint64 opaqueData, const QByteArray &loginHash) override;
    void requestRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &data) override;
    VCard parseVCard(const QByteArray &vCardData) override;
    QByteArray packVcard(const VCard &vCard) override;
    void requestAddToContactList(QByteArray loginHash) override;
    void requestRemoveFromContactList(QByteArray loginHash) override;
    void requestGetContactList(quint64 lastUpdateTimestamp) override;
    void requestSaveContactVCard(const QByteArray &loginHash, const VCard &vCard,
                                 const QByteArray &encodedAvatar) override;
    void requestGetContactVCard(const QByteArray &loginHash) override;
    void requestGetContactAvatar(const QByteArray &loginHash) override;

private:
    void record(const char *name, QVariantList arguments);
    // False when a look-up of the hash is already waiting in `waiting`.
    bool startLookUp(QSet<QByteArray> &waiting, const QByteArray &loginHash);
    void endLookUp(QSet<QByteArray> &waiting, const QByteArray &loginHash);
    void requestUserVCard(const QByteArray &loginHash, const char *name, QVariant argument);

    CallLog log_;
    QMutex lookUpsLock_;
    QSet<QByteArray> userVCardLookUps_;
    QSet<QByteArray> contactVCardLookUps_;
};
