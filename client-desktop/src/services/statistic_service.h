#pragma once

#include "interfaces/i_statistic_service.h"

#include "core/controllers/api/service_info_generated_interface.h"

#include <functional>
#include <memory>

// The information bubbles' events for the core's service-information API, fetched anew for each
// event and called on this thread. The properties are a JSON object of the bubble's title and,
// when there is one, its channel, each value escaped as a JSON string. GUI thread.
class StatisticService : public IStatisticService
{
    Q_OBJECT

public:
    using ServiceInfoSource = std::function<std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface>()>;

    explicit StatisticService(ServiceInfoSource source, QObject *parent = nullptr);

    // {"Infobubble Title":...} or, with a channel, {"Infobubble Title":...,"Channel Name":...}.
    static QString bubbleProperties(const QString &infoBubbleName, const QString &channelName);

public slots:
    void infoBubbleClicked(const QString &infoBubbleName, const QString &channelName = QString()) override;
    void infoBubbleCommentsClicked(const QString &infoBubbleName, const QString &channelName = QString()) override;
    void infoBubbleCommentsClickedByMessageId(qlonglong messageId) override;

private:
    void send(CoreApi::AnalyticsEventType type, const QString &infoBubbleName, const QString &channelName);

    const ServiceInfoSource serviceInfo_;
};
