#include "services/statistic_service.h"

#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "registry/registry.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The text as a JSON string, quotes included: Qt's writer escapes quotes, backslashes and
// control characters, so a title can neither break the object nor be read as a placeholder.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // "[" and "]" around the one value.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

StatisticService::StatisticService(ServiceInfoSource source, QObject *parent)
    : IStatisticService(parent), serviceInfo_(std::move(source))
{ }

QString StatisticService::bubbleProperties(const QString &infoBubbleName, const QString &channelName)
{
    // Written member by member: the title first, as the analytics side reads it.
    QString properties = QStringLiteral("{\"Infobubble Title\":") + jsonString(infoBubbleName);
    if (!channelName.isEmpty())
        properties += QStringLiteral(",\"Channel Name\":") + jsonString(channelName);
    return properties + QLatin1Char('}');
}

void StatisticService::infoBubbleClicked(const QString &infoBubbleName, const QString &channelName)
{
    send(CoreApi::AnalyticsEventType::InfoBubbleClicked, infoBubbleName, channelName);
}

void StatisticService::infoBubbleCommentsClicked(const QString &infoBubbleName, const QString &channelName)
{
    send(CoreApi::AnalyticsEventType::InfoBubbleCommentsClicked, infoBubbleName, channelName);
}

void StatisticService::infoBubbleCommentsClickedByMessageId(qlonglong messageId)
{
    const auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr)
        return;
    const QSharedPointer<MessageEntry> message = messages->findMessage(messageId);
    if (!message)
        return;
    send(CoreApi::AnalyticsEventType::InfoBubbleCommentsClicked,
         message->getContent().value(QStringLiteral("title")).toString(), QString());
}

void StatisticService::send(CoreApi::AnalyticsEventType type, const QString &infoBubbleName, const QString &channelName)
{
    const auto serviceInfo = serviceInfo_ ? serviceInfo_() : nullptr;
    if (!serviceInfo)
        return;
    serviceInfo->addAnalyticsEvent(type, bubbleProperties(infoBubbleName, channelName));
}

#include "moc_statistic_service.cpp"
