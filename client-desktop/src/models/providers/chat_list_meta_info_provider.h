#pragma once

#include "interfaces/i_chat_list_providers.h"
#include "models/chat_meta_information.h"

#include <QList>
#include <QObject>

// The chat list model's loader: asks the chat repository once for the whole chat list with each
// chat's dates and hands it on as rows. Ghost until the repository takes the request, loading until
// the answer, then loaded for good. GUI thread.
class ChatListMetaInfoProvider : public IChatListMetaInfoProvider
{
    Q_OBJECT

public:
    explicit ChatListMetaInfoProvider(QObject *parent = nullptr);

    // Asks the registered chat repository; nothing without one, and the repository itself asks
    // nothing unless the provider is still a ghost.
    void requestData();
    // An answer that finds the provider in any state but loading is dropped.
    void handleResult(const QList<ChatMetaInfoDTO> &rows) override;

signals:
    void loaded(QList<ChatMetaInformation> rows);
};
