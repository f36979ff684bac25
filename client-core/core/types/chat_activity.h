#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace CoreApi {

// What a user is doing in a chat right now (typing, recording and the like). The values belong to
// the public chats and contacts API; the server carries them as 16-bit numbers and the command
// layers pass them through unchanged in both directions, so no value is refused on the way.
enum class ChatActivity : quint16 {
    NoActivity = 0,
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ChatActivity)
