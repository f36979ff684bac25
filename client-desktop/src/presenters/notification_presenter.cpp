/*
 * Produces the single line of text, with its formatting entities, that a notification popup shows
 * for one message of one chat. The chat and the message can be set in either order; updateMessage
 * writes a line once both records are present and empties the stored text until then. Signals from
 * the repositories, a message that arrives late and a finished chat load all lead back to
 * updateMessage, which rebuilds the line from scratch. The ids in chatId_ and messageId_ decide
 * whether an incoming event concerns this popup. A finished line goes through setText, which
 * stores text and entities together before announcing them.
 */
#include "presenters/notification_presenter.h"

#include "base/gui_affinity.h"
#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "links/app_link_service.h"
#include "records/chat.h"
#include "registry/client_root.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"
#include "settings/application_settings.h"

#include "core/utils/text/text_entity.h"

#include <QDebug>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcNotificationPresenter, "app.NotificationPresenter")

const QByteArray NotificationPresenter::kHighlight = QByteArrayLiteral("Highlight");

namespace {

// The end is exclusive: highlight(0, 5) covers the units 0 to 4.
TextEntity highlight(int begin, int end)
{
    return TextEntity::createCustomEntity(NotificationPresenter::kHighlight, begin, end, QJsonObject());
}

// The line as a popup shows it: every control character (line breaks, tabs, NUL) one blank, so the
// positions stay those of the message text; cut after the longest length without splitting a pair.
QString oneLine(QString text)
{
    // Works on UTF-16 units and swaps one for one, so the length is unchanged and entity positions
    // computed for the original text still match.
    for (QChar &unit : text) {
        if (unit.category() == QChar::Other_Control)
            unit = QLatin1Char(' ');
    }
    if (text.size() > NotificationPresenter::kMaxTextLength) {
        int cut = NotificationPresenter::kMaxTextLength;
        // If the last unit kept is the first half of a surrogate pair, its second half would be
        // cut off and leave a broken character; the cut moves one unit back.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

// The sender's entities in the popup's line: what does not fit the sender's text is dropped, links
// and mentions are only coloured (a click on the popup opens the chat), formatting stays; the rest
// moves by the prefix and is clipped to the line.
QList<TextEntity> lineEntities(const QList<TextEntity> &own, int textLength, int shift, int lineLength)
{
    QList<TextEntity> entities;
    for (const TextEntity &entity : own) {
        // Tested against the sender's text, before the shift: the positions refer to that text,
        // not to the line with the name in front.
        if (!entity.fitsText(textLength))
            continue;
        TextEntity moved;
        switch (entity.type) {
        case TextEntity::InlineUrl:
        case TextEntity::TextUrl:
        case TextEntity::Email:
        case TextEntity::PhoneNumber:
        case TextEntity::Mention:
            // Builds a new entity from the range alone, so the link or mention data of the
            // original does not reach the popup.
            moved = highlight(entity.begin, entity.end);
            break;
        case TextEntity::Bold:
        case TextEntity::Italic:
        case TextEntity::Underline:
        case TextEntity::Strike:
            moved = TextEntity(entity.type, entity.begin, entity.end);
            break;
        default:
            // A highlight the sender's text already carries is kept, rebuilt with empty data;
            // every other type not listed above is left out.
            if (entity.rawType() != NotificationPresenter::kHighlight)
                continue;
            moved = highlight(entity.begin, entity.end);
            break;
        }
        // With the prefix "Ann: " the shift is 5, so bold at 0 to 4 moves to 5 to 9. Were the line
        // cut to 7 units, it would end at 7.
        moved.begin = qMin(moved.begin + shift, lineLength);
        moved.end = qMin(moved.end + shift, lineLength);
        // An entity that lies wholly behind the cut has both ends clipped to the line length and
        // is dropped here as empty.
        if (moved.begin < moved.end)
            entities.append(moved);
    }
    return entities;
}

} // namespace

NotificationPresenter::NotificationPresenter(QObject *parent) : QObject(parent)
{
    makeConnections();
}

NotificationPresenter::~NotificationPresenter() = default;

QString NotificationPresenter::hiddenPreviewText()
{
    return tr("New message");
}

void NotificationPresenter::makeConnections()
{
    auto *chats = Registry::object<ChatRepository>();
    // The chat repository is looked up first: without it message changes are not connected either,
    // whereas a missing message repository leaves the chat connections in place.
    if (chats == nullptr) {
        qCCritical(lcNotificationPresenter) << Q_FUNC_INFO << "Unable to access chat repository";
        return;
    }
    connect(chats, &ChatRepository::chatDataLoaded, this, &NotificationPresenter::onChatDataLoaded);
    connect(chats, &ChatRepository::chatNameChanged, this, &NotificationPresenter::onChatNameChanged);
    connect(chats, &ChatRepository::chatAvatarUrlChanged, this, &NotificationPresenter::onChatAvatarUrlChanged);
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcNotificationPresenter) << Q_FUNC_INFO << "Unable to access messages repository";
        return;
    }
    connect(messages, &IMessageRepository::messageChanged, this, &NotificationPresenter::onMessageChanged);
}

void NotificationPresenter::setChatId(Int64 chatId)
{
    GUI_THREAD_ONLY();
    if (chatId == chatId_)
        return;
    chatId_ = chatId;
    auto *chats = Registry::object<ChatRepository>();
    if (chats == nullptr) {
        qCCritical(lcNotificationPresenter) << Q_FUNC_INFO << "Unable to access chat repository";
        chat_.reset();
    } else if (chatId_.value() != 0) {
        chat_ = chats->getChatById(chatId_.value());
        // The record may not hold its data yet. Once loaded, onChatDataLoaded announces name and
        // avatar again and rebuilds the line.
        chats->load(chat_);
    } else {
        chat_.reset();
    }
    // Name, avatar and link all derive from the chat, so they are announced together, also when
    // the id went back to 0 and they become empty or change.
    emit chatIdChanged();
    emit chatNameChanged();
    emit chatAvatarUrlChanged();
    emit callbackUrlChanged();
    // A message bound before its chat gets its text now.
    if (message_)
        updateMessage();
}

void NotificationPresenter::setMessageId(Int64 messageId)
{
    GUI_THREAD_ONLY();
    if (messageId == messageId_)
        return;
    // Stored before the lookup because onMessageLoaded compares the answer with it.
    messageId_ = messageId;
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcNotificationPresenter) << Q_FUNC_INFO << "Message repository is not available!";
        message_.reset();
        return;
    }
    emit messageIdChanged();
    if (messageId_.value() == 0)
        return;
    message_ = messages->findMessage(messageId_.value());
    if (!message_) {
        messages->requestMessage(messageId_.value(),
                                 IMessageRepository::MessageDelegate(
                                     this, [this](long long id, const QSharedPointer<MessageEntry> &message) {
                                         onMessageLoaded(id, message);
                                     }));
    }
    // While a requested message is still on its way, message_ is null and this empties the text of
    // the previous one; onMessageLoaded builds the line later.
    updateMessage();
}

QString NotificationPresenter::chatName() const
{
    return chat_ ? chat_->getName() : QString();
}

QUrl NotificationPresenter::chatAvatarUrl() const
{
    return chat_ ? chat_->getAvatarUrl() : QUrl();
}

QString NotificationPresenter::callbackUrl() const
{
    return AppLinkService::makeChatUrl(chatId_);
}

void NotificationPresenter::onChatDataLoaded(qlonglong chatId)
{
    if (chatId != chatId_.value())
        return;
    emit chatNameChanged();
    emit chatAvatarUrlChanged();
    // A group chat's type is known now, and with it whether the sender's name leads the line.
    if (message_)
        updateMessage();
}

void NotificationPresenter::onChatNameChanged(qlonglong chatId)
{
    if (chatId == chatId_.value())
        emit chatNameChanged();
}

void NotificationPresenter::onChatAvatarUrlChanged(qlonglong chatId)
{
    if (chatId == chatId_.value())
        emit chatAvatarUrlChanged();
}

void NotificationPresenter::onMessageChanged(qint64 messageId)
{
    if (messageId == messageId_.value())
        updateMessage();
}

void NotificationPresenter::onMessageLoaded(qlonglong messageId, const QSharedPointer<MessageEntry> &message)
{
    // An answer can be late: if the id went from 7 to 9 meanwhile, the message for 7 is dropped.
    if (messageId != messageId_.value())
        return;
    message_ = message;
    updateMessage();
}

void NotificationPresenter::onContactDataLoaded(qlonglong contactId)
{
    if (message_ && message_->contactId() == contactId)
        updateMessage();
}

// Needs a bound message. True with an empty prefix is a normal result: there is no sender, or the
// name is not known yet and the line goes out without it. False means the name is missing and
// there is no repository through which to wait for it.
bool NotificationPresenter::senderPrefix(QString *prefix) const
{
    const qint64 senderId = message_->contactId();
    auto *contacts = Registry::object<ContactRepository>();
    const QString name
        = senderId != 0 && contacts != nullptr ? contacts->getContactDisplayNameOrYou(senderId) : QString();
    if (!name.isEmpty()) {
        *prefix = name + QStringLiteral(": ");
        return true;
    }
    if (senderId == 0)
        return true;
    if (contacts != nullptr)
        contacts->load(contacts->getContactById(senderId));
    auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        qCCritical(lcNotificationPresenter) << Q_FUNC_INFO << "Unable to access messages repository";
        return false;
    }
    // Registers this message as waiting for the sender's contact; when the repository then reports
    // the message as changed, onMessageChanged builds the line again, now with the name.
    messages->addWaitForContactLoaded(senderId, messageId_.value());
    return true;
}

void NotificationPresenter::updateMessage()
{
    if (!message_ || !chat_) {
        messageText_.clear();
        messageTextEntitiesData_.clear();
        return;
    }
    const ApplicationSettings *settings = ClientRoot::settings();
    // Decided before the sender is looked up, so a hidden preview neither contains the name nor
    // starts a contact load. Without settings the preview is shown.
    if (settings != nullptr && !settings->showPreviewInNotification()) {
        setText(hiddenPreviewText(), QByteArray());
        return;
    }
    QString prefix;
    const bool author = settings == nullptr || settings->showAuthorInNotification();
    // A service notice names whoever did it in its own text.
    const bool namesItsSender = message_->type() == MessageEntry::Service || message_->type() == MessageEntry::Call;
    // senderPrefix stands last because it can start a load and register a wait; private chats,
    // service notices and calls must not trigger that. If it fails, the previous text stays.
    if (author && chat_->getType() == Chat::GroupChat && !namesItsSender && !senderPrefix(&prefix))
        return;

    QList<TextEntity> entities;
    QString line;
    if (message_->type() == MessageEntry::Text) {
        const QString text = message_->textOriginal();
        // The prefix is added before the cut, so a long name takes room from the message within
        // the same maximum length.
        line = oneLine(prefix + text);
        entities = lineEntities(message_->textEntities(), text.size(), prefix.size(), line.size());
        // Goes in front of the sender's entities and covers the colon and the blank too: 0 to 5
        // for "Ann: ". The minimum matters when the name alone fills the line.
        if (!prefix.isEmpty())
            entities.prepend(highlight(0, qMin(prefix.size(), line.size())));
    } else {
        // Other message types have no text entities to move; their display text is coloured as a
        // whole, together with the prefix.
        line = oneLine(prefix + message_->displayText({}));
        if (!line.isEmpty())
            entities.append(highlight(0, line.size()));
    }
    setText(line, TextEntity::listToJson(entities, TextEntity::Compact));
}

void NotificationPresenter::setText(const QString &text, const QByteArray &entities)
{
    // Both fields are set before either signal, so a slot reacting to the new text does not
    // combine it with the old entities.
    messageText_ = text;
    messageTextEntitiesData_ = entities;
    emit messageTextChanged();
    emit messageTextEntitiesDataChanged();
}

#include "moc_notification_presenter.cpp"
