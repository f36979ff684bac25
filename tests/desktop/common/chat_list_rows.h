#pragma once

#include "base/int64.h"
#include "headless_processes.h"
#include "models/chatlist/chat_list_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the chat action tests read of the chat list and of the test service's groups. GUI thread.

// The id of the list's row whose chat has that name, 0 while there is none.
inline qint64 chatListRowNamed(const ChatListModel &model, const QString &name)
{
    for (int row = 1; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        if (index.data(ChatListModel::ChatNameRole).toString() == name)
            return index.data(ChatListModel::ChatIdRole).value<Int64>();
    }
    return 0;
}

// The test service's record of the group of that name, empty while it holds none.
inline QJsonObject serviceGroupNamed(zorbel::test::E2eService &service, const QString &name)
{
    const QString nameHex = QString::fromLatin1(name.toUtf8().toHex());
    const QJsonObject state = service.command(zorbel::test::op("groups_state"));
    for (const QJsonValue &group : state.value(QStringLiteral("groups")).toArray()) {
        if (group.toObject().value(QStringLiteral("name_hex")).toString() == nameHex)
            return group.toObject();
    }
    return {};
}
