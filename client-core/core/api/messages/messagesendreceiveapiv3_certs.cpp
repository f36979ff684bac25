// Recipient certificates, the key set of each upload and the encryptor's results.

#include "core/api/messages/messagesendreceiveapiv3.h"

namespace CoreApi::ApiV2 {

void MessageSendReceiveHttpApi::onCallbackEncryptionCertsV4Result(qulonglong, qulonglong, QList<QByteArray>, int)
{ }
void MessageSendReceiveHttpApi::onCallbackGetGroupEncryptionCertsV4Result(qulonglong, qulonglong, qlonglong,
                                                                          QList<QByteArray>, int)
{ }
void MessageSendReceiveHttpApi::onGetContentCertResult(qulonglong, qulonglong, QByteArray)
{ }
void MessageSendReceiveHttpApi::onSplitFileResult(Result, std::shared_ptr<PendingUpload>)
{ }
void MessageSendReceiveHttpApi::onReencryptFinished(Result, std::shared_ptr<PendingUpload>)
{ }

bool MessageSendReceiveHttpApi::startUploadEncryption(std::shared_ptr<PendingUpload>)
{
    return true;
}

} // namespace CoreApi::ApiV2
