/*
 * Chooses the account's certificates and private keys by state, and renews them before they
 * expire. Sign-in values come from account_.loginKeyPairs and are cached, while message keys come
 * from account_.encKeyPairs. The automatic check, the user's request and the simulation all end in
 * startRenewal(), which runs one RenewCertificatesTask and handles its answer in a callback. After
 * a success the account is reloaded from storage, the connection closed and a certificate sign-in
 * started with the new set. checkAndUpdateCertificatesStatuses() then has the part of moving New
 * pairs to Current in storage.
 */
#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/renew_certificates_task.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/x509_utils.h"

namespace {

// The first match in list order wins. Without one the result is a default KeyPair, whose byte
// arrays are empty, so callers test the field they need.
KeyPair firstInState(const QList<KeyPair> &pairs, CoreApi::CertificateState state)
{
    for (const KeyPair &pair : pairs) {
        if (pair.state == state)
            return pair;
    }
    return KeyPair();
}

// New before Current: a sign-in uses the newest set, which the server issued last. Expired sets
// are never chosen.
QByteArray newestLoginValue(const QList<KeyPair> &pairs, QByteArray KeyPair::*field)
{
    // The pointer to member lets certificate() and privateKey() share one rule. The fallback to
    // Current also applies when a New pair exists but the requested field is empty.
    const QByteArray fromNew = firstInState(pairs, CoreApi::CertificateState::New).*field;
    return fromNew.isEmpty() ? firstInState(pairs, CoreApi::CertificateState::Current).*field : fromNew;
}

} // namespace

KeyPair AccountsModel::getNewKeyPair(const QList<KeyPair> &pairs)
{
    return firstInState(pairs, CoreApi::CertificateState::New);
}

KeyPair AccountsModel::getCurrentKeyPair(const QList<KeyPair> &pairs)
{
    return firstInState(pairs, CoreApi::CertificateState::Current);
}

// The presence test comes before the cache, so a cached value is not handed out once the account
// is gone. An empty result does not count as cached, and the next call searches again.
QByteArray AccountsModel::certificate()
{
    if (!isPresent())
        return QByteArray();
    if (certificateCache_.isEmpty())
        certificateCache_ = newestLoginValue(account_.loginKeyPairs, &KeyPair::certificate);
    return certificateCache_;
}

// Has to follow the same rule as certificate(): the two are cached separately, and a key from
// another pair would not fit the certificate.
QByteArray AccountsModel::privateKey()
{
    if (!isPresent())
        return QByteArray();
    if (privateKeyCache_.isEmpty())
        privateKeyCache_ = newestLoginValue(account_.loginKeyPairs, &KeyPair::privateKey);
    return privateKeyCache_;
}

QByteArray AccountsModel::messageDecryptionKey()
{
    // Current before New: messages are encrypted to the set the server has confirmed, until a
    // sign-in with the new one confirms that.
    const QByteArray current = getCurrentKeyPair(account_.encKeyPairs).privateKey;
    return current.isEmpty() ? getNewKeyPair(account_.encKeyPairs).privateKey : current;
}

// Returns the whole login pairs, with certificate, state and request id, in the order the account
// lists them.
QList<KeyPair> AccountsModel::privateKeys()
{
    return account_.loginKeyPairs;
}

// One id for each encryption pair, whatever its state, in the order of the list, so that positions
// in the two lists correspond.
QList<QByteArray> AccountsModel::messageKeySubjectKeyIds()
{
    QList<QByteArray> ids;
    for (const KeyPair &pair : account_.encKeyPairs) {
        const SharedX509 certificate = makeSharedX509(pair.certificate);
        ids.append(getX509SubjectKeyId(certificate.get()));
    }
    return ids;
}

// Makes New login pairs Current and retires the Current ones they replace. With pairs 7 New, 5
// Current and 3 Expired, 7 becomes Current, 5 becomes Expired and 3 is left alone.
void AccountsModel::checkAndUpdateCertificatesStatuses()
{
    const QList<KeyPair> pairs = privateKeys();
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1()
                                       << "AccountsModel::checkAndUpdateCertificatesStatuses of" << pairs.size()
                                       << "key pairs";
    // Set once a New pair has been met. A Current pair is retired only if it comes after one in
    // the list, so without any New pair the Current one keeps its state.
    bool promoted = false;
    bool inTransaction = false;
    auto setState = [&](const KeyPair &pair, CoreApi::CertificateState state, const char *stateName) {
        qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "checkAndUpdateCertificatesStatuses"
                                           << "Updating keys state with reqId" << pair.reqId << stateName;
        // Opened at the first change, so a run that changes nothing starts no transaction. If it
        // cannot be opened the update still goes ahead, and the next change tries again.
        if (!inTransaction)
            inTransaction = localAccountStorage_->beginTransaction();
        localAccountStorage_->updateAccountKeysAndCertsState(pair.reqId, state);
    };
    for (const KeyPair &pair : pairs) {
        if (pair.state == CoreApi::CertificateState::New) {
            setState(pair, CoreApi::CertificateState::Current, "to CertificateState::Current");
            emit callbackCertificatesUpdated();
            promoted = true;
        } else if (pair.state == CoreApi::CertificateState::Current && promoted) {
            setState(pair, CoreApi::CertificateState::Expired, "to CertificateState::Expired");
        }
    }
    // Commits only a transaction that this method managed to begin.
    if (inTransaction)
        localAccountStorage_->commitTransaction();
}

void AccountsModel::checkForNeedRenewKeyPairs()
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::checkForNeedRenewKeyPairs";
    zorbel::ossl::X509Ptr parsed;
    // A certificate that cannot be opened, or below one without a valid end date, ends the check
    // quietly and starts no renewal.
    if (!tryOpenCertificateFile(certificate(), parsed))
        return;
    const QDateTime notAfter = getX509NotAfter(parsed.get());
    if (!notAfter.isValid())
        return;
    // Calendar days from the user's today to the expiry's date as the certificate gives it (UTC).
    const QDate today = clock_->currentDateTimeUtc().toLocalTime().date();
    const qint64 days = today.daysTo(notAfter.toUTC().date());
    // With a limit of 10, a certificate ending on 10 March is renewed on 1 March (9 days left) but
    // one ending on 11 March is not. An expired one gives a negative count and is renewed too.
    if (days >= getAutoGenerateNewKeyPairsDaysBefore())
        return;
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << ">>>>>>>. Cert Valid till:" << notAfter.toString()
                                       << days << "Initiate new certificate request";
    startRenewal("AccountsModel::checkForNeedRenewKeyPairs", false);
}

// Of the three ways into startRenewal(), only this one reports the outcome through
// callbackRenewKeyPairsResult; the others just log it.
void AccountsModel::requestRenewKeyPairs()
{
    startRenewal("AccountsModel::requestRenewKeyPairs", true);
}

// Starts a real renewal without looking at the expiry date; no certificate is altered to look
// expired.
void AccountsModel::simulateCertificatesWillExpired()
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::simulateCertificatesWillExpired";
    startRenewal("AccountsModel::simulateCertificatesWillExpired", false);
}

// The callback keeps the origin pointer until the task answers, so callers must pass a string that
// lives that long, such as a literal.
void AccountsModel::startRenewal(const char *origin, bool reportResult)
{
    if (!renewCertificatesTask_)
        renewCertificatesTask_ = std::make_shared<RenewCertificatesTask>(frontendConnection_, localAccountStorage_);
    renewCertificatesTask_->start(account_.credentialOrigin, account_.deviceHash, account_.deviceName,
                                  account_.deviceUniqueHash, osVersionString(),
                                  [this, origin, reportResult](CoreApi::RenewKeyPairsResult result) {
                                      qCDebug(lcAccountsModel).noquote()
                                          << objectName().toLatin1() << origin
                                          << "renewCertificatesTask_ lambda result:" << result;
                                      // The task is handed to releaseLater() instead of being
                                      // destroyed here, because this lambda is the callback that
                                      // was given to it and is still running.
                                      releaseLater(std::move(renewCertificatesTask_));
                                      // The reload and the new sign-in are started before the
                                      // signal, so its receivers already find the renewed account
                                      // data.
                                      if (result == CoreApi::RenewKeyPairsResult::Ok)
                                          onCertificateSuccessfulRenewed();
                                      if (reportResult)
                                          emit callbackRenewKeyPairsResult(result);
                                  });
}

// The order matters: certLogin() must find the reloaded account and refreshed caches, or it would
// sign in with the replaced certificate.
void AccountsModel::onCertificateSuccessfulRenewed()
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::onCertificateSuccessfulRenewed()";
    // The new set is New now, every older one Expired; the caches go with the old record.
    loadSessionFromAccount(localAccountStorage_->loadAccount());
    // Closes the connection opened before the renewal, so that the sign-in below can make a new
    // one with the new certificate.
    disconnectFromServer();
    // Raised before certLogin(), so that code run by the sign-in already sees it.
    certificatesJustRenewed_ = true;
    certLogin();
}
