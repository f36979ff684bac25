#include "chats_model_events.h"

namespace {

using Model = ChatsModelInterface;

QString flag(const utility::optional<bool> &value)
{
    return value ? QString::number(int(*value)) : QStringLiteral("-");
}

} // namespace

ChatsModelEvents::ChatsModelEvents(ChatsModel &model)
{
    const auto add = [this](const QString &line) { lines.append(line); };
    const auto chatOnly = [&](void (Model::*signal)(qint64), const QString &word) {
        connect(&model, signal, this,
                [add, word](qint64 chat) { add(word + QLatin1Char(' ') + QString::number(chat)); });
    };
    const auto byInitiator = [&](void (Model::*signal)(qint64, qint64, QDateTime), const QString &word) {
        connect(&model, signal, this, [add, word](qint64 chat, qint64 by, const QDateTime &) {
            add(QStringLiteral("%1 %2 by %3").arg(word).arg(chat).arg(by));
        });
    };
    connect(&model, &Model::callbackChatCreated, this,
            [add](qint64 chat, const QDateTime &) { add(QStringLiteral("created %1").arg(chat)); });
    chatOnly(&Model::callbackGroupChatAdded, QStringLiteral("added"));
    chatOnly(&Model::callbackChatMembersUpdated, QStringLiteral("membersUpdated"));
    chatOnly(&Model::callbackChatMuteChanged, QStringLiteral("muted"));
    chatOnly(&Model::callbackChatBigAvatarLoaded, QStringLiteral("bigAvatar"));
    chatOnly(&Model::callbackChatDeletedOnOtherDevice, QStringLiteral("deletedOnOtherDevice"));
    chatOnly(&Model::callbackChatClosedAndDeleted, QStringLiteral("closedAndDeleted"));
    byInitiator(&Model::callbackGroupChatCreated, QStringLiteral("groupCreated"));
    byInitiator(&Model::callbackChatClosed, QStringLiteral("closed"));
    byInitiator(&Model::callbackKickedFromChat, QStringLiteral("kicked"));
    byInitiator(&Model::callbackChatNameUpdated, QStringLiteral("renamed"));
    byInitiator(&Model::callbackChatAvatarUpdated, QStringLiteral("avatar"));
    connect(&model, &Model::callbackMemberToChatAdded, this,
            [add](qint64 chat, qint64 member, qint64 by, const QDateTime &, utility::optional<bool> fake) {
                add(QStringLiteral("memberAdded %1 %2 by %3 fake=%4").arg(chat).arg(member).arg(by).arg(flag(fake)));
            });
    connect(&model, &Model::callbackMemberFromChatRemoved, this,
            [add](qint64 chat, qint64 member, qint64 by, const QDateTime &, utility::optional<bool> fake) {
                add(QStringLiteral("memberRemoved %1 %2 by %3 fake=%4").arg(chat).arg(member).arg(by).arg(flag(fake)));
            });
    connect(&model, &Model::callbackMemberFromChatLeaved, this, [add](qint64 chat, qint64 member, const QDateTime &) {
        add(QStringLiteral("memberLeft %1 %2").arg(chat).arg(member));
    });
    connect(&model, &Model::callbackMemberJoined, this, [add](qint64 chat, qint64 member, const QDateTime &) {
        add(QStringLiteral("memberJoined %1 %2").arg(chat).arg(member));
    });
    connect(&model, &Model::callbackMyChatRoleChanged, this, [add](qint64 chat, CoreApi::ChatMemberRole role) {
        add(QStringLiteral("myRole %1 %2").arg(chat).arg(int(role)));
    });
    connect(&model, &Model::callbackSetChatAdmin, this,
            [add](qint64 chat, qint64 member, qint64 by, CoreApi::ChatMemberRole role, const QDateTime &) {
                add(QStringLiteral("setAdmin %1 %2 by %3 role=%4").arg(chat).arg(member).arg(by).arg(int(role)));
            });
    connect(&model, &Model::chatRemovedInternal, this,
            [add](qint64 chat, qint64) { add(QStringLiteral("removed %1").arg(chat)); });
    resultOf(model, &Model::callbackAddMemberToChatResult, QStringLiteral("addResult"));
    resultOf(model, &Model::callbackRemoveMemberFromChatResult, QStringLiteral("removeResult"));
    resultOf(model, &Model::callbackSetChatAdminResult, QStringLiteral("setAdminResult"));
    resultOf(model, &Model::callbackChatScreenshotTakenResult, QStringLiteral("screenshotResult"));
    resultOf(model, &Model::callbackCreateGroupChatV3Result, QStringLiteral("createResult"));
    resultOf(model, &Model::callbackChatDeletedResult, QStringLiteral("deleteResult"));
    resultOf(model, &Model::callbackChatDeletedForAllResult, QStringLiteral("deleteForAllResult"));
    resultOf(model, &Model::callbackChatClosedResult, QStringLiteral("closeResult"));
    resultOf(model, &Model::callbackLeaveChatResult, QStringLiteral("leaveResult"));
    resultOf(model, &Model::callbackUpdateChatNameResult, QStringLiteral("renameResult"));
    resultOf(model, &Model::callbackUpdateChatAvatarV2Result, QStringLiteral("avatarResult"));
    resultOf(model, &Model::callbackUpdateChatNameAndAvatarV2Result, QStringLiteral("nameAndAvatarResult"));
    resultOf(model, &Model::callbackJoinToChatResult, QStringLiteral("joinResult"));
    resultOf(model, &Model::callbackCreateOrJoinNewGroupChatResult, QStringLiteral("getOrCreateResult"));
    resultOf(model, &Model::callbackJoinTemporaryChatResult, QStringLiteral("temporaryResult"));
    resultOf(model, &Model::callbackChatByUrlResult, QStringLiteral("chatByUrlResult"));
    connect(&model, &Model::callbackChatActivityStatusChanged, this,
            [add](qint64 chat, qint64 member, CoreApi::ChatActivity activity) {
                add(QStringLiteral("activity %1 %2 %3").arg(chat).arg(member).arg(int(activity)));
            });
    connect(&model, &Model::callbackJoinUrlResult, this,
            [add](qint64 chat, CoreApi::ChatJoinUrlResult result, const QString &url) {
                add(QStringLiteral("joinUrlResult %1 %2 %3").arg(chat).arg(int(result)).arg(url));
            });
    connect(&model, &Model::callbackChatCommentsInfoByUrl, this,
            [add](const QString &url, CoreApi::ChatCommentsInfoByUrlResult result, int count,
                  const QList<QPair<QByteArray, QByteArray>> &vCards) {
                add(QStringLiteral("commentsResult %1 %2 count=%3 vCards=%4")
                        .arg(url)
                        .arg(int(result))
                        .arg(count)
                        .arg(vCards.size()));
            });
}

template<typename Result>
void ChatsModelEvents::resultOf(ChatsModel &model, void (Model::*signal)(qint64, Result), const QString &word)
{
    connect(&model, signal, this, [this, word](qint64 chat, Result result) {
        lines.append(QStringLiteral("%1 %2 %3").arg(word).arg(chat).arg(int(result)));
    });
}

QStringList ChatsModelEvents::named(const QString &word) const
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.section(QLatin1Char(' '), 0, 0) == word)
            found.append(line);
    }
    return found;
}

std::function<void()> ChatsModelEvents::noting(const QString &line)
{
    return [this, line] { lines.append(line); };
}

QStringList forChat(QStringList lines, qint64 chatId)
{
    for (QString &line : lines)
        line = line.arg(chatId);
    return lines;
}

QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

#include "moc_chats_model_events.cpp"
