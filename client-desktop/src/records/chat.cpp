/*
 * Works out the name and image a chat shows, and looks up and replaces its members. The chat's
 * type is tested first, then its id against the shared device bot id, and the stored values serve
 * all other chats.
 */
#include "records/chat.h"

#include "identity/app_info.h"

#include <QCoreApplication>

std::atomic<qint64> &Chat::deviceBotChatId()
{
    static std::atomic<qint64> id {0};
    return id;
}

QString Chat::privateMessagesChatName()
{
    return QCoreApplication::translate("Chat", "Private messages");
}

QString Chat::getName() const
{
    if (type_ == Private)
        return privateMessagesChatName();
    if (isDeviceBotChat())
        return AppInfo::targetName();
    return name_;
}

QUrl Chat::getAvatarUrl() const
{
    static const QUrl privateChatImage(QStringLiteral("qrc:/qml/imports/com/desktop/target/images/private-chat.svg"));
    static const QUrl applicationIcon(QStringLiteral("qrc:/qml/imports/com/desktop/target/images/app_icon.svg"));
    if (type_ == Private)
        return privateChatImage;
    if (isDeviceBotChat())
        return applicationIcon;
    return avatarUrl_;
}

Chat::Member Chat::findMemberById(qint64 contactId) const
{
    // A linear scan that returns a copy, so changing the result leaves the chat's list as it was.
    for (const Member &member : members_) {
        if (member.contactId == contactId)
            return member;
    }
    return Member {};
}

void Chat::setMembers(const QList<Member> &members)
{
    // Compares storage, not elements: an equal list with its own storage is still assigned.
    if (members.isSharedWith(members_))
        return;
    members_ = members;
}

#include "moc_chat.cpp"
