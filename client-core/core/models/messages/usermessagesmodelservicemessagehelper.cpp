#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/network/frame_stream_reading.h"
#include "core/types/message_api_types.h"

#include <QDataStream>

#include <QHash>
#include <QString>

Q_LOGGING_CATEGORY(lcUserMessagesModelServiceMessageHelper, "c.mesgs.md")

namespace {

QHash<QString, int> makeServiceMessageTypes()
{
    // Peers compare the identifiers byte for byte, misspellings included: never correct one.
    // No type has the number 30.
    static const struct
    {
        const char *suffix;
        int type;
    } kTypes[] = {
        {"profileupdated.v2", 1},
        {"contactlist.updated.v1", 2},
        {"contactlist.imported.v1", 3},
        {"sync.contacts", 4},
        {"screenshot.taken", 5},
        {"chat.messagesdeleted", 6},
        {"chat.messagesdeleted.v2", 7},
        {"chat.signlechatmessagesdeleted.v1", 8},
        {"user.joined.messenger", 9},
        {"editmessage", 10},
        {"newdeviceauthorized", 11},
        {"groupchat.created.v4", 12},
        {"groupchat.useradded.v2", 13},
        {"groupchat.userexcluded.v2", 14},
        {"groupchat.youareadded.v3", 15},
        {"groupchat.youareexcluded.v2", 16},
        {"groupchat.accepted", 17},
        {"groupchat.userexit.v2", 18},
        {"groupchat.admin.assigned", 19},
        {"groupchat.admin.unassigned", 20},
        {"groupchat.closed.v2", 21},
        {"groupchat.deleted", 22},
        {"groupchat.deletedbyadmin", 23},
        {"groupchat.mutechanged", 24},
        {"groupchat.namechanged.v2", 25},
        {"groupchat.avatarchanged.v2", 26},
        {"missedcall", 27},
        {"conferencecall.started", 28},
        {"groupchat.callended", 29},
        {"groupchat.joined", 31},
        {"import.contacts.from.addressbook", 32},
        {"editmessage.v2", 33},
    };
    const QString prefix = QStringLiteral("com.zorbel.service.");
    QHash<QString, int> types;
    for (const auto &entry : kTypes)
        types.insert(prefix + QLatin1String(entry.suffix), entry.type);
    return types;
}

const QHash<QString, int> serviceMessageTypeByMimeType = makeServiceMessageTypes();

} // namespace

UserMessagesModelServiceMessageHelper::UserMessagesModelServiceMessageHelper(
    const LazyPtr<ChatInfoInterface> &chatInfo, std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter,
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiverApiInterface> api, UserMessagesModel &model)
    : chatInfo_(chatInfo)
    , contactIdHashConverter_(std::move(contactIdHashConverter))
    , messageSendReceiverApi_(std::move(api))
    , model_(model)
{ }

// The types are not dispatched yet: each is only recorded.
void UserMessagesModelServiceMessageHelper::processServiceMessage(const CoreApi::ApiV2::DownloadedMessage &message,
                                                                  bool *handled, bool addToChat, bool announce,
                                                                  bool emitSignals)
{
    if (handled)
        *handled = true;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << QString() << "processServiceMessage" << message.mimeType
        << "type:" << getServiceMessageType(message.mimeType) << "serviceMessageId:" << message.serviceMessageId
        << "addToChat:" << addToChat << "announce:" << announce << "emitSignals:" << emitSignals;
}

int UserMessagesModelServiceMessageHelper::getServiceMessageType(const QByteArray &mimeType)
{
    const int end = mimeType.indexOf('\0');
    const QByteArray identifier = end < 0 ? mimeType : mimeType.left(end);
    return serviceMessageTypeByMimeType.value(QString::fromLatin1(identifier), 0);
}

bool UserMessagesModelServiceMessageHelper::getMessageNewDeviceInfo(const QByteArray &data,
                                                                    CoreApi::MessageNewDeviceInfo *info)
{
    if (!info)
        return false;
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_5_4);
    QByteArray name;
    QByteArray address;
    QByteArray details;
    qint64 deviceHash = 0;
    FrameStream::readBytes(stream, name);
    FrameStream::readBytes(stream, address);
    FrameStream::readBytes(stream, details);
    stream >> deviceHash;
    info->deviceName = QString::fromUtf8(name);
    info->ipAddress = QString::fromUtf8(address);
    info->details = QString::fromUtf8(details);
    info->deviceHash = stream.status() == QDataStream::Ok ? deviceHash : 0;
    return true;
}
