#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include <QHash>
#include <QString>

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

int UserMessagesModelServiceMessageHelper::getServiceMessageType(const QByteArray &mimeType)
{
    const int end = mimeType.indexOf('\0');
    const QByteArray identifier = end < 0 ? mimeType : mimeType.left(end);
    return serviceMessageTypeByMimeType.value(QString::fromLatin1(identifier), 0);
}
