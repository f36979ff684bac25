#pragma once

// What the messages model's page and first-unread continuations were called with, in order.
//
//   PageRecorder pages;
//   f.model->requestChatMessagesFromLastV2(7, 5, 0, 50, pages.delegate());
//   pages.got.last().result, .messagesIds, ...
//   FirstUnreadRecorder first;  f.model->requestChatFirstUnreadMessageV2(5, first.delegate());
// The continuations are direct: called before the model's call returns. A continuation answered
// after the recorder is gone (the model answers what is pending when it is taken down, after the
// test's locals) writes into the list it still shares. The test's thread only.

#include "core/models/messages/usermessagesmodel_interface.h"

#include <QList>

#include <memory>
#include <tuple>

struct PageRecorder
{
    UserMessagesModelInterface::MessagesIdsDelegate delegate()
    {
        return UserMessagesModelInterface::MessagesIdsDelegate::direct(
            [store = store_](const CoreApi::MessagesIdsResultV2 &page) { store->append(page); });
    }

private:
    std::shared_ptr<QList<CoreApi::MessagesIdsResultV2>> store_
        = std::make_shared<QList<CoreApi::MessagesIdsResultV2>>();

public:
    QList<CoreApi::MessagesIdsResultV2> &got = *store_;
};

struct FirstUnreadRecorder
{
    UserMessagesModelInterface::FirstUnreadDelegate delegate()
    {
        return UserMessagesModelInterface::FirstUnreadDelegate::direct(
            [store = store_](CoreApi::ChatFirstUnreadMessageResultV2 result, long long chatId, long long messageId) {
                store->append(std::make_tuple(int(result), qint64(chatId), qint64(messageId)));
            });
    }

private:
    std::shared_ptr<QList<std::tuple<int, qint64, qint64>>> store_
        = std::make_shared<QList<std::tuple<int, qint64, qint64>>>();

public:
    // (result, chat id, message id)
    QList<std::tuple<int, qint64, qint64>> &got = *store_;
};
