/*
 * Reads the preview bytes of a message, checks their signature and attaches the result to the
 * message. processPreview drives the work: it decodes the data, lets verifySign set the valid
 * flag, stores the preview and then shows it on the message. verifySign depends on
 * contentCertificate_ being loaded; without it previews are still kept, but marked not valid.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/models/messages/message_data_codec.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

// The link preview a received message carries, kept with whether the service's content
// certificate vouches for it.

namespace {

// Lets a unique_ptr free the digest context on each early return of verifySign.
struct MdCtxDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

// A preview that cannot be read is not kept; one whose signature fails is kept unverified.
bool UserMessagesModel::processPreview(MessagePtr message, const QByteArray &previewData)
{
    messagedata::Preview preview = messagedata::readPreview(previewData);
    if (!preview.readable) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "processPreview"
                                                 << "unreadable preview for message" << message->id;
        return false;
    }
    preview.info.valid = verifySign(preview.signedBytes, preview.signature);
    if (!preview.info.valid)
        qCWarning(lcUserMessagesModel).noquote() << logName() << "processPreview"
                                                 << "Preview verification failed for message" << message->id;
    // Stored before it is attached, so a message in memory does not show a preview that the
    // storage failed to keep.
    if (!localMessagesStorage_->addMessagePreview(message->id, preview.info))
        return false;
    message->preview = std::make_shared<CoreApi::MessagePreviewInfo>(preview.info);
    return true;
}

// Checks a SHA-256 signature with the certificate's public key. Empty data, an empty signature or
// a missing certificate gives false before OpenSSL is called.
bool UserMessagesModel::verifySign(const QByteArray &data, const QByteArray &signature)
{
    if (data.isEmpty() || signature.isEmpty() || !contentCertificate_)
        return false;
    // The key still belongs to the certificate and must not be freed here.
    EVP_PKEY *key = X509_get0_pubkey(contentCertificate_.get());
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> context(EVP_MD_CTX_new());
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
        qCCritical(lcUserMessagesModel).noquote() << logName() << "verifySign"
                                                  << "Message digest context init failed!";
        return false;
    }
    if (EVP_DigestVerifyUpdate(context.get(), data.constData(), size_t(data.size())) != 1) {
        qCCritical(lcUserMessagesModel).noquote() << logName() << "verifySign"
                                                  << "Message digest update failed!";
        return false;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(signature.constData());
    // Success is 1 alone: a mismatch gives 0 and other errors may be negative, so a plain truth
    // test would accept some failures.
    if (EVP_DigestVerifyFinal(context.get(), bytes, size_t(signature.size())) != 1) {
        // OpenSSL keeps errors in a queue for the thread; left there, this one could be taken for
        // the failure of a later, unrelated call.
        ERR_clear_error();
        qCDebug(lcUserMessagesModel).noquote() << logName() << "verifySign"
                                               << "Signature verification failed!";
        return false;
    }
    return true;
}

// No mini-bubble host is configured, so no text is taken for one.
bool UserMessagesModel::looksLikeMinibubble(const MessagePtr &message)
{
    Q_UNUSED(message)
    return false;
}
