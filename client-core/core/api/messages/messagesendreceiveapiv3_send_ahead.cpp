// Sending: texts encrypted while the one before them waits for its post's answer. The queue still
// hands out one upload at a time, in the order they were made, and posts it only then; what moves
// forward is the encryption, which needs nothing of the service.

#include "core/api/messages/message_encryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/messages/queuemanager.h"

#include <QMetaObject>

namespace CoreApi::ApiV2 {

namespace {

// How many texts behind the one in flight are encrypted ahead: enough to cover a post's round
// trip, few enough that a changed key set costs little encryption thrown away.
constexpr int kEncryptedAhead = 8;

} // namespace

void MessageSendReceiveHttpApi::encryptAhead()
{
    // Priority uploads go out one by one, each taken on only when the one before has ended.
    if (!messagesQueue_ || !encryptorTask_ || !priorityUploadIds_.isEmpty())
        return;
    MessageEncryptorTask *encryptor = encryptorTask_.get();
    for (const std::shared_ptr<PendingUpload> &upload : messagesQueue_->waitingUploads(kEncryptedAhead)) {
        // Only a text of a secret chat to another chat whose key set is stored: a certificate
        // request, a new key or the own chat's devices are left to the upload's own turn.
        if (upload->state != PendingUpload::New || !upload->attributes.secretChat
            || upload->attributes.mimeType.contains("service") || !upload->attributes.previewUrl.isEmpty()
            || isOwnChatUpload(*upload) || isEncryptingAhead(*upload))
            continue;
        takeCachedKeySet(*upload);
        if (!upload->certificatesInfo.isValid())
            continue;
        upload->destination.ownCerts = ownCertificates_;
        encryptingAhead_.insert(upload.get(), upload);
        encryptorTask_->setStopped(false);
        zorbel::invokeMethod(encryptor, [encryptor, upload] { encryptor->splitFileIntoBlocks(upload); });
    }
}

bool MessageSendReceiveHttpApi::isEncryptingAhead(const PendingUpload &upload) const
{
    return encryptingAhead_.contains(&upload);
}

bool MessageSendReceiveHttpApi::takeAheadResult(Result result, const std::shared_ptr<PendingUpload> &upload)
{
    if (!upload || encryptingAhead_.remove(upload.get()) == 0)
        return false;
    // Taken on while the encryptor worked: its fetch waits for this result, which carries it on.
    if (messagesQueue_ && messagesQueue_->isInFlight(upload))
        return false;
    // A failure is left to the upload's own turn, which encrypts it again and reports what fails
    // then; an upload dropped meanwhile has nothing left to do.
    if (result != Result::Success)
        upload->state.setUnlessStopped(PendingUpload::New);
    return true;
}

} // namespace CoreApi::ApiV2
