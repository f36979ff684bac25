#pragma once

#include "core/types/api_result.h"
#include "core/types/chat_api_results.h"

#include <QList>
#include <QMetaType>

// What the message of a draft is to it, as the core numbers ChatDraftV2::type.
enum ChatDraftType : int {
    DraftOfNoMessage = 0,
    DraftOfReply = 1,
    DraftOfEdit = 2,
};

// One chat's answers from the core, read together on the core thread and applied on the GUI thread
// by the mapper. Each getter's result record is kept whole, code and value, so that the mapper alone
// decides what a failure means. A value; any thread.
struct ChatDTO
{
    qint64 id = 0;
    CoreApi::ChatTypeResultV2 type;
    CoreApi::StringResult name;
    // True when the chat has no small avatar.
    CoreApi::BoolResult avatarEmpty;
    CoreApi::IntResult unreadMessageCount;
    CoreApi::IntResult unreadMentionCount;
    CoreApi::BoolResult muted;
    CoreApi::BoolResult joined;
    CoreApi::ChatDraftV2Result draft;
    CoreApi::Int64ListResult members;
    // One answer per id of members, in that order; empty when members failed.
    QList<CoreApi::ChatMemberInfoResult> memberInfos;
    CoreApi::DateTimeResult creationDateTime;
};

Q_DECLARE_METATYPE(ChatDTO)
