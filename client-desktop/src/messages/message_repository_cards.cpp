#include "entries/mini_bubble_message_entry.h"
#include "messages/message_repository.h"

#include "base/gui_affinity.h"
#include "utils/app_utils.h"

#include <QDebug>

// The message repository's invitation cards: a card shows the chat its short link names, whose
// name, internal link and avatar the core asks the server for. One request per link is out at a
// time; its answer fills every card waiting for the link and is kept for cards built later.

void MessageRepository::requestUpdateMessage(qint64 messageId)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<MessageEntry> entry = findMessage(messageId);
    if (entry && entry->type() == MessageEntry::MiniBubble)
        requestMiniBubbleUpdate(entry.staticCast<MiniBubbleMessageEntry>());
}

void MessageRepository::requestMiniBubbleUpdate(const QSharedPointer<MiniBubbleMessageEntry> &card)
{
    GUI_THREAD_ONLY();
    if (!card)
        return;
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestMiniBubbleUpdate"
                                        << "Chat manager is not available!";
        return;
    }
    const QString shortUrl = card->chatShortUrl();
    const bool outstanding = waitForMiniBubble_.contains(shortUrl);
    // Listed once per call: a card that asked twice is filled twice.
    waitForMiniBubble_[shortUrl].append(card->id());
    if (outstanding)
        return;
    using Chats = CoreApi::ChatsGeneratedInterface;
    const qint64 messageId = card->id();
    // The first card names the message; the answer serves the whole link.
    const bool posted = core_.requestAlwaysAnswered(
        CoreAreas::chats,
        [core = core_, messageId, shortUrl](Chats *chats) {
            if (chats == nullptr)
                return false;
            chats->requestMessageMiniBubbleInfo(
                messageId,
                core.answered<Chats::MessageMiniBubbleInfoResultDelegate>(
                    [shortUrl](MessageRepository &repository, CoreApi::MessageMiniBubbleInfoResult result,
                               const QString &internalUrl, const QString &name, const QByteArray &avatar) {
                        repository.onMiniBubbleDataResult_GUI(shortUrl, result, internalUrl, name, avatar);
                    }));
            return true;
        },
        [shortUrl](MessageRepository &repository, bool sent) {
            // No request went out: the link would wait for good, and no later card would ask.
            if (!sent)
                repository.waitForMiniBubble_.remove(shortUrl);
        });
    if (!posted)
        waitForMiniBubble_.remove(shortUrl);
}

void MessageRepository::onMiniBubbleDataResult_GUI(const QString &shortUrl, CoreApi::MessageMiniBubbleInfoResult,
                                                   const QString &internalUrl, const QString &chatDisplayName,
                                                   const QByteArray &avatar)
{
    GUI_THREAD_ONLY();
    // A failure comes with empty values, which empty the cards and are cached like any answer.
    const QVector<qint64> waiting = waitForMiniBubble_.take(shortUrl);
    const MiniBubbleInfo info {internalUrl, chatDisplayName, avatar};
    for (const qint64 messageId : waiting) {
        const QSharedPointer<MessageEntry> entry = findMessage(messageId);
        if (!entry || entry->type() != MessageEntry::MiniBubble)
            continue;
        handleMiniBubbleData(static_cast<MiniBubbleMessageEntry *>(entry.data()), info);
        emit messageChanged(messageId);
    }
    miniBubbleCache_.insert(shortUrl, new MiniBubbleInfo(info), 1);
}

void MessageRepository::handleMiniBubbleData(MiniBubbleMessageEntry *card, const MiniBubbleInfo &info)
{
    card->setChatDisplayName(info.chatDisplayName);
    card->setInternalUrl(info.internalUrl);
    card->setAvatarData(info.avatar);
    card->setAvatarUrl(AppUtils::makeMiniBubbleAvatarUrl(card->id()));
}
