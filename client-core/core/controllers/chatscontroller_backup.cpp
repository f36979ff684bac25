#include "core/controllers/chatscontroller.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/storages/storage_packer_interface.h"
#include "core/storages/storage_restorer_interface.h"

// The contact backup: packed into a file message of the user's own chat, and restored from such a
// message. Both answer through their signal before they return.

namespace CoreApi {

namespace {

const QString kBackupMimeType = QStringLiteral("com.zorbel.backup");

} // namespace

void ChatsController::setBackupClock(Clock clock)
{
    backupClock_ = std::move(clock);
}

QString ChatsController::packBackup()
{
    const QDateTime now = backupClock_ ? backupClock_() : QDateTime::currentDateTime();
    const QString name = QStringLiteral("/.backup_") + now.toString(QStringLiteral("dd_MM_yy_hh_mm_ss"));
    std::unique_ptr<FileGeneratedInterface> file = cryptoContainer_->getFileDescriptor(name);
    if (!file) {
        emit callbackSendBackupResult(SendBackupResult::FileOpenError);
        return QString();
    }
    file->setFileType(kBackupMimeType);
    // A name already taken belongs to an earlier backup that a message still carries: this one
    // takes the next free name.
    if (file->openForWriteWithUniqueName() != FileSuccess) {
        emit callbackSendBackupResult(SendBackupResult::FileOpenError);
        return QString();
    }
    const QString written = file->fileName();
    const bool packed = storagePacker_->getPack(*file);
    // The last block reaches the container only at the close: a close that fails leaves the
    // backup short.
    const bool closed = file->close() == FileSuccess;
    if (!packed || !closed) {
        // Half a backup restores nothing: it is not left behind.
        cryptoContainer_->removeFile(written);
        qCWarning(lcChatsController).noquote() << objectName() << "requestSendBackup"
                                               << "the backup was not written, packed:" << packed;
        emit callbackSendBackupResult(SendBackupResult::PackError);
        return QString();
    }
    return written;
}

void ChatsController::requestSendBackup()
{
    const QString name = packBackup();
    if (name.isEmpty())
        return;
    const qint64 ownChat = chatsModel_->requestOpenSingleChat(contactIdConverter_->getMyId());
    if (ownChat <= 0 || !sendContent("requestSendBackup", ownChat, QString(), fileContent(name), 0)) {
        qCWarning(lcChatsController).noquote() << objectName() << "requestSendBackup"
                                               << "the backup message was not sent, own chat:" << ownChat;
        // No message carries it.
        cryptoContainer_->removeFile(name);
        emit callbackSendBackupResult(SendBackupResult::SendError);
        return;
    }
    emit callbackSendBackupResult(SendBackupResult::Ok);
}

RestoreBackupResult ChatsController::restoreBackupFrom(qint64 messageId)
{
    QByteArray mimeType;
    if (messagesModel_->getMessageMimeType(messageId, mimeType) != UserMessagesModelInterface::Done)
        return RestoreBackupResult::InvalidId;
    if (mimeType != kBackupMimeType.toUtf8())
        return RestoreBackupResult::NotBackupMessage;
    // Only the user's own chat carries the user's backups: a file of that type from anyone else is
    // someone else's contacts, or a forgery.
    qint64 chatId = 0;
    if (messagesModel_->getMessageChatId(messageId, chatId) != UserMessagesModelInterface::Done)
        return RestoreBackupResult::InvalidId;
    if (!chatInfo_ || !chatInfo_->isChatPrivate(chatId))
        return RestoreBackupResult::NotBackupMessage;
    MessageContentState state = MessageContentState::Absent;
    if (messagesModel_->getMessageContentState(messageId, state) != UserMessagesModelInterface::Done)
        return RestoreBackupResult::InvalidId;
    if (state != MessageContentState::Available && state != MessageContentState::AvailableForUpload)
        return RestoreBackupResult::ContentNotAvailable;
    QString fileName;
    if (messagesModel_->getMessageContentFileName(messageId, fileName) != UserMessagesModelInterface::Done)
        return RestoreBackupResult::InvalidId;
    if (fileName.isEmpty())
        return RestoreBackupResult::FileOpenError;
    std::unique_ptr<FileGeneratedInterface> file = cryptoContainer_->getFileDescriptor(fileName);
    if (!file || file->open(FileOpenRead) != FileSuccess)
        return RestoreBackupResult::FileOpenError;
    const bool restored = storageRestorer_->restore(*file);
    file->close();
    // The restore writes the storage only, whole or not at all: the contacts model takes in what
    // it added, so the list shows them at once.
    if (restored && contactsModel_)
        contactsModel_->loadRestoredContacts();
    return restored ? RestoreBackupResult::Ok : RestoreBackupResult::RestoreError;
}

void ChatsController::requestRestoreBackup(qlonglong messageId)
{
    const RestoreBackupResult result = restoreBackupFrom(messageId);
    if (result != RestoreBackupResult::Ok)
        qCWarning(lcChatsController).noquote() << objectName() << "requestRestoreBackup"
                                               << "not restored, messageId=" << messageId << ", result=" << int(result);
    emit callbackRestoreBackupResult(result);
}

} // namespace CoreApi
