/*
 * Gives each of these operations an empty body: the arguments are unnamed and ignored, and no
 * state of the model is read or changed. A caller sees the constant returned and nothing else, so
 * no message, upload or download follows from a call.
 */
#include "core/models/messages/usermessagesmodel.h"

// The operations the model is still to grow: present in the interface, answering nothing (or the
// least answer) until their part of the model is built.

qint64 UserMessagesModel::sendVoiceCallService(qint64, QString, bool)
{
    return 0;
}

qint64 UserMessagesModel::sendConferenceCallStarted(qint64)
{
    return 0;
}

void UserMessagesModel::sendGroupChatMuted(qint64, bool) { }

qint64 UserMessagesModel::addChatServiceMessage(const SeviceMessageData &)
{
    return 0;
}

int UserMessagesModel::sendChatMessageWithContent(qint64, const QString &, const ContentFileInfo &, qint64, qint64)
{
    return 3;
}

int UserMessagesModel::sendChatImageMessage(qint64, const QString &, QString, const QList<CoreApi::ResizeInfoForSend> &,
                                            qint64, qint64)
{
    return 3;
}

// The list of resizes stays as the caller passed it, so it should not be read as a result.
void UserMessagesModel::getNeededImageResizes(qint64, const ContentImageInfo &, QList<CoreApi::ResizeInfoForSend> &) { }

// The forwarding calls and startResizeDownloading return 1, while the two content sends above
// return 3.
int UserMessagesModel::forwardMessage(qint64, qint64)
{
    return 1;
}

int UserMessagesModel::forwardFile(const QString &, qint64)
{
    return 1;
}

void UserMessagesModel::startContentUploading(qint64) { }

void UserMessagesModel::stopContentUploading(qint64) { }

void UserMessagesModel::startContentDownloading(qint64, int) { }

int UserMessagesModel::startResizeDownloading(qint64, int)
{
    return 1;
}

void UserMessagesModel::stopContentDownloading(qint64) { }

void UserMessagesModel::onDownloaderProgressChanged(qulonglong, uchar, const QByteArray &, qint8) { }

void UserMessagesModel::onUploaderProgressChanged(qulonglong, uchar) { }
