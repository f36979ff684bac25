#pragma once

#include "serialization/chat_message_records.h"

#include <QByteArray>
#include <QList>

namespace CoreApi::ApiV2 {

// The files of a chat's last message as the login's modified-chats answer carries them: a
// QDataStream (version 16) count, then that many byte arrays, each holding one file record in the
// message service's binary record form. The bytes come from the server: a list that does not read
// whole gives false and leaves `files` empty. Any thread.
bool readModifiedChatsFiles(const QByteArray &bytes, QList<Messenger::FileData_v1> *files);

} // namespace CoreApi::ApiV2
