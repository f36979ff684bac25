#pragma once

// What the messages model's page and first-unread continuations were called with, in order.
//
//   PageRecorder pages;
//   f.model->requestChatMessagesFromLastV2(7, 5, 0, 50, pages.delegate());
//   pages.got.last().result, .messagesIds, ...
//   FirstUnreadRecorder first;  f.model->requestChatFirstUnreadMessageV2(5, first.delegate());
// The continuations are direct: called before the model's call returns. The test's thread only.

#include "core/models/messages/usermessagesmodel_interface.h"

#include <QList>

#include <tuple>

struct PageRecorder
{
    UserMessagesModelInterface::MessagesIdsDelegate delegate()
    {
        return UserMessagesModelInterface::MessagesIdsDelegate::direct(
            [this](const CoreApi::MessagesIdsResultV2 &page) { got.append(page); });
    }

    QList<CoreApi::MessagesIdsResultV2> got;
};

struct FirstUnreadRecorder
{
    UserMessagesModelInterface::FirstUnreadDelegate delegate()
    {
        return UserMessagesModelInterface::FirstUnreadDelegate::direct(
            [this](CoreApi::ChatFirstUnreadMessageResultV2 result, long long chatId, long long messageId) {
                got.append(std::make_tuple(int(result), qint64(chatId), qint64(messageId)));
            });
    }

    // (result, chat id, message id)
    QList<std::tuple<int, qint64, qint64>> got;
};
