#pragma once

#include "core/types/chat_first_messages_info.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// The byte forms the account model keeps in the settings storage: the server's client settings and
// the chat horizons imported from another device, both Qt data streams of version 16.
// Any thread.
namespace account_stored_values {

QByteArray encodeClientSettings(const QMap<QString, QString> &settings);
// Damaged or truncated bytes, or a count the bytes cannot hold, give an empty map: the value is only
// a cache of what the server sends again.
QMap<QString, QString> decodeClientSettings(const QByteArray &bytes);
// The same rule: anything that does not read completely gives an empty list.
QList<ChatFirstMessagesInfo> decodeCachedHorizons(const QByteArray &bytes);

} // namespace account_stored_values
