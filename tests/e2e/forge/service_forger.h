#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace CoreApi {
class ApiGeneratedInterface;
}

namespace zorbel::test {

// The commands a forging client of the tests needs and no application ever sends, so the public
// API has none: they go to the core's services underneath it. Each answers like the headless
// client's commands; an empty object for any other op.
//   {"op": "sync_groups"}   asks the server for the user's groups
//   {"op": "post_service", "mime_type": T, "payload": [ITEM, ...], "server_chat": S, "receivers":
//       [L, ...], "sender": L}   -> "sender_message_id": posts a service message through the send
//       and receive service; a group's when "receivers" is empty; "sender" (default: the user) is
//       the sender its body claims. ITEMs: ["hash", L], ["i64", N], ["utf8", TEXT], ["vcard", NAME]
//
// The application's thread; the services are called on their own threads.
std::function<QJsonObject(const QString &op, const QJsonObject &command)>
forgingCommands(std::shared_ptr<CoreApi::ApiGeneratedInterface> api);

} // namespace zorbel::test
