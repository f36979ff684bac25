#pragma once

#include "interfaces/i_client_service.h"

#include <QString>

// The analytics events of the chat view's information bubbles: a followed link and opened
// comments, named by the bubble's title and, for a channel's post, the channel. Nothing is sent
// while the core is not started. GUI thread.
class IStatisticService : public IClientService
{
    Q_OBJECT

public:
    using IClientService::IClientService;

public slots:
    virtual void infoBubbleClicked(const QString &infoBubbleName, const QString &channelName = QString()) = 0;
    virtual void infoBubbleCommentsClicked(const QString &infoBubbleName, const QString &channelName = QString()) = 0;
    // The bubble named by the "title" of the cached message; nothing when it is not cached.
    virtual void infoBubbleCommentsClickedByMessageId(qlonglong messageId) = 0;
};
