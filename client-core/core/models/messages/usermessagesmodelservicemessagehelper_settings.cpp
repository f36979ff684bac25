#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include "core/models/messages/service_payloads_groups.h"
#include "core/models/messages/usermessagesmodel.h"

// A group chat's settings and removal: closed, deleted, deleted by an administrator, muted, renamed,
// given a new avatar. A name or avatar line is stored before the chats model hears of the change,
// so that it finds the line when it handles it.

using Helper = UserMessagesModelServiceMessageHelper;

void Helper::onGroupClosed(const Event &event)
{
    const servicepayload::GroupClosed closed = servicepayload::readGroupClosed(event.payload);
    if (!event.emitSignals || !cameThroughNamedChat(event, closed.idOnServer)
        || !senderMay(event, closed.idOnServer, ServiceMessageChange::CloseChat))
        return;
    emit model_.callbackClosed(closed.idOnServer, closed.initiatorHash, event.date, event.message.senderHash);
}

void Helper::onGroupDeleted(const Event &event)
{
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText;
    const qint64 idOnServer = servicepayload::readGroupDeleted(event.payload);
    if (sentByUser(event))
        emit model_.callbackGroupChatDeletedByServiceMessage(idOnServer);
}

void Helper::onGroupDeletedByAdmin(const Event &event)
{
    const qint64 idOnServer = servicepayload::readGroupDeleted(event.payload);
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "chatId:" << idOnServer;
    if (cameThroughNamedChat(event, idOnServer) && senderMay(event, idOnServer, ServiceMessageChange::DeleteChatForAll))
        emit model_.callbackGroupChatDeletedByAdminServiceMessage(idOnServer, event.message.senderHash);
}

void Helper::onMuteChanged(const Event &event)
{
    const servicepayload::MuteChanged changed = servicepayload::readMuteChanged(event.payload);
    const qint64 chatId = groupChatId(changed.idOnServer);
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage"
        << "GroupChatMuteChanged" << changed.idOnServer << chatId << (changed.muted ? "true" : "false");
    if (sentByUser(event))
        emit model_.callbackGroupChatMuteChanged(chatId, changed.muted);
}

void Helper::onNameChanged(const Event &event)
{
    const servicepayload::GroupChanged changed = servicepayload::readGroupChanged(event.payload);
    if (!cameThroughNamedChat(event, changed.idOnServer)
        || !senderMay(event, changed.idOnServer, ServiceMessageChange::MemberChange))
        return;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "; new name: " << changed.value;
    const QString name = changed.value.isNull() ? QString(QLatin1String("")) : QString::fromUtf8(changed.value);
    store(event.record, groupChatId(changed.idOnServer), name,
          QStringLiteral("com.zorbel.service.groupchat.namechanged"), changed.initiatorHash, event.date,
          event.announce);
    if (event.emitSignals)
        emit model_.callbackNameChanged(changed.idOnServer, changed.initiatorHash, name, event.date,
                                        event.message.senderHash);
}

void Helper::onAvatarChanged(const Event &event)
{
    const servicepayload::GroupChanged changed = servicepayload::readGroupChanged(event.payload);
    if (!cameThroughNamedChat(event, changed.idOnServer)
        || !senderMay(event, changed.idOnServer, ServiceMessageChange::MemberChange))
        return;
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "server chatId" << changed.idOnServer
        << "newGroupAvatar.size" << changed.value.size();
    store(event.record, groupChatId(changed.idOnServer), contactText(changed.initiatorHash),
          QStringLiteral("com.zorbel.service.groupchat.avatarchanged"), changed.initiatorHash, event.date,
          event.announce);
    if (event.emitSignals)
        emit model_.callbackAvatarChanged(changed.idOnServer, changed.initiatorHash, changed.value, event.date,
                                          event.message.senderHash);
}
