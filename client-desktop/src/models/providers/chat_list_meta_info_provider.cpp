#include "models/providers/chat_list_meta_info_provider.h"

#include "base/gui_affinity.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"

namespace {

QDateTime validDateTime(const CoreApi::DateTimeResult &answer)
{
    return answer.result == CoreApi::APIResult::Ok ? answer.value : QDateTime();
}

} // namespace

ChatListMetaInfoProvider::ChatListMetaInfoProvider(QObject *parent) : IChatListMetaInfoProvider(parent)
{
    setObjectName(QStringLiteral("ChatListMetaInfoProvider"));
}

void ChatListMetaInfoProvider::requestData()
{
    GUI_THREAD_ONLY();
    if (auto *repository = Registry::object<ChatRepository>())
        repository->load(this);
}

void ChatListMetaInfoProvider::handleResult(const QList<ChatMetaInfoDTO> &rows)
{
    GUI_THREAD_ONLY();
    if (!isLoading())
        return;
    QList<ChatMetaInformation> chats;
    chats.reserve(rows.size());
    for (const ChatMetaInfoDTO &row : rows)
        chats.append({row.id, validDateTime(row.creationDateTime), validDateTime(row.lastMessageDateTime)});
    markLoaded();
    emit loaded(chats);
}

#include "moc_chat_list_meta_info_provider.cpp"
