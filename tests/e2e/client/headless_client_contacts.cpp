/*
 * Runs the test client's JSON commands about profiles, contacts and chat members, and turns what
 * the core reports into JSON replies. runContactCommand picks the method: some return their result
 * at once, while set_profile, block and page return an empty object on success and reply later
 * through answer() under the command's id. The core is reached through waitForCore where the
 * result is needed on the spot, and through postCall where the outcome comes back by signal or
 * delegate. connectContacts must have run before a set_profile can be answered, because its
 * handler takes the ids that setProfile queues in profilePublishes_.
 */
#include "headless_client.h"
#include "wait_for_core.h"

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/contacts_generated_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/delegate.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>

// The user's own profile, what a chat shows of its other party, blocking, shared contacts and the
// people a mention offers.

namespace {

// Keep in step with the branches of runContactCommand: a name added here without a branch there
// would be run as mentions.
const QStringList kContactCommands {
    QStringLiteral("set_profile"),   QStringLiteral("chat_card"),      QStringLiteral("block"),
    QStringLiteral("share_contact"), QStringLiteral("shared_contact"), QStringLiteral("mentions"),
    QStringLiteral("page")};

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("message"), message}};
}

// JSON numbers are read as doubles, so ids are exact up to 2^53 (9007199254740992). A missing key
// or a value that is not a number, even the string "42", gives 0.
qint64 int64Of(const QJsonObject &command, const char *key)
{
    return qint64(command.value(QLatin1String(key)).toDouble());
}

// The picture's SHA-256 in hexadecimal, empty for none: what two sides compare of an avatar.
QString digestOf(const QByteArray &image)
{
    // Hashing no bytes would still give 64 hex digits, so a missing picture is caught first and
    // cannot pass for a real one.
    return image.isEmpty() ? QString()
                           : QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
}

// A square of one colour as PNG, the side given.
QByteArray squarePng(const QColor &color, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    // The buffer writes into png through this pointer, so png is declared first and outlives it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

bool HeadlessClient::isContactCommand(const QString &op)
{
    return kContactCommands.contains(op);
}

// Expects an op that isContactCommand accepted, since whatever matches no branch falls through to
// mentions. An empty object means that the answer follows under id; failures are returned
// directly.
QJsonObject HeadlessClient::runContactCommand(const QString &op, const QJsonObject &command, qint64 id)
{
    if (op == QLatin1String("set_profile"))
        return setProfile(command, id);
    if (op == QLatin1String("chat_card"))
        return chatCard(command);
    if (op == QLatin1String("block"))
        return block(command, id);
    if (op == QLatin1String("share_contact"))
        return shareContact(command);
    if (op == QLatin1String("shared_contact"))
        return sharedContact(command);
    if (op == QLatin1String("page"))
        return page(command, id);
    return mentions(command);
}

// The signal carries no command id, so results are paired with waiting set_profile commands in the
// order these were queued. The queued connection runs the handler from this object's event loop,
// not inside the core's emitting call.
void HeadlessClient::connectContacts()
{
    connect(
        contacts_.get(), &CoreApi::ContactsGeneratedInterface::callbackPublishContactResult, this,
        [this](CoreApi::PublishContactResult result) {
            // Pending is not a final result and leaves the command waiting. A result that arrives
            // with no command waiting is dropped, as takeFirst() needs a non-empty list.
            if (result == CoreApi::PublishContactResult::Pending || profilePublishes_.isEmpty())
                return;
            QString avatar;
            // The avatar is read back from the core after publication, so the digest is of the
            // small picture the core holds, not of the one setProfile rendered.
            zorbel::e2e::waitForCore(contacts_.get(), [&] {
                avatar = digestOf(contacts_->getContactSmallAvatarV2(contacts_->getMyContactId()).value);
            });
            answer(profilePublishes_.takeFirst(),
                   {{QStringLiteral("result"), int(result)}, {QStringLiteral("avatar"), avatar}});
        },
        Qt::QueuedConnection);
}

// Changes the user's own contact locally, then asks for its publication; the reply comes from the
// handler in connectContacts. A colour QColor cannot parse is refused before anything is changed.
QJsonObject HeadlessClient::setProfile(const QJsonObject &command, qint64 id)
{
    const QString name = command.value(QStringLiteral("name")).toString();
    const QColor color(command.value(QStringLiteral("color")).toString());
    if (!color.isValid())
        return failure(QStringLiteral("no colour: %1").arg(command.value(QStringLiteral("color")).toString()));
    // As the desktop's profile editor saves: the avatar, the name, then the publication.
    const QByteArray big = squarePng(color, 512);
    const QByteArray small = squarePng(color, 120);
    bool named = false;
    CoreApi::UpdateAvatarResult pictured = CoreApi::UpdateAvatarResult::UnknownError;
    zorbel::e2e::waitForCore(contacts_.get(), [&] {
        const qint64 self = contacts_->getMyContactId();
        pictured = contacts_->updateContactAvatarV2(self, big, small);
        named = contacts_->updateContactNameStrings(self, name, QString());
    });
    // Both updates have been tried by now, and the message shows which one failed: "name 1" means
    // the name was accepted, "name 0" that it was not.
    if (!named || pictured != CoreApi::UpdateAvatarResult::Ok)
        return failure(QStringLiteral("profile not changed: name %1, avatar %2").arg(named).arg(int(pictured)));
    // Queued before the request is posted, so that the result finds the id waiting.
    profilePublishes_.append(id);
    postCall(contacts_.get(), [contacts = contacts_] { contacts->requestPublishMyContactV2(); });
    return {};
}

// Reads the name and the avatar in one visit to the core. The result field is that of the name
// lookup; a chat without a small avatar shows as an empty digest.
QJsonObject HeadlessClient::chatCard(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    QJsonObject card;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        const CoreApi::StringResult name = chats_->getChatName(chatId);
        card = {{QStringLiteral("name"), name.value},
                {QStringLiteral("avatar"), digestOf(chats_->getChatSmallAvatarV2(chatId).value)},
                {QStringLiteral("result"), int(name.result)}};
    });
    return card;
}

QJsonObject HeadlessClient::block(const QJsonObject &command, qint64 id)
{
    const qint64 contactId = contactOf(command.value(QStringLiteral("login")).toString());
    // Without "on" the command blocks; "on": false unblocks.
    const bool on = command.value(QStringLiteral("on")).toBool(true);
    bool changed = false;
    zorbel::e2e::waitForCore(contacts_.get(), [&] { changed = contacts_->updateContactBlocked(contactId, on); });
    if (!changed)
        return failure(QStringLiteral("contact %1 not blocked or unblocked").arg(contactId));
    // The server's block list, asked after the change went out, answers once the server has it.
    const CoreApi::BlockedContactsListDelegate listed(this, [id, contactId](const QList<qint64> &ids) {
        answer(id, {{QStringLiteral("contact"), contactId}, {QStringLiteral("blocked"), ids.contains(contactId)}});
    });
    postCall(contacts_.get(), [contacts = contacts_, listed] { contacts->getBlockedContactsList(listed); });
    return {};
}

// An explicit "contact" id wins over "login", which is looked up otherwise. The reply names the
// contact as soon as the send is posted and does not wait for the message.
QJsonObject HeadlessClient::shareContact(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    const qint64 contactId = command.contains(QStringLiteral("contact"))
        ? int64Of(command, "contact")
        : contactOf(command.value(QStringLiteral("login")).toString());
    if (contactId == 0)
        return failure(QStringLiteral("no contact to share"));
    postCall(chats_.get(), [chats = chats_, chatId, contactId] { chats->sendChatContactMessage(chatId, contactId); });
    return {{QStringLiteral("contact"), contactId}};
}

// The line stays empty when the message cannot be read or carries contact 0, and that emptiness is
// what selects the failure at the end. The login is the first known credential, or an empty string
// if there is none.
QJsonObject HeadlessClient::sharedContact(const QJsonObject &command)
{
    const qint64 messageId = int64Of(command, "message");
    QJsonObject line;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        const CoreApi::Int64Result shared = chats_->getContactMessageContactId(messageId);
        if (shared.result != CoreApi::APIResult::Ok || shared.value == 0)
            return;
        const CoreApi::CredentialListResult known = contacts_->getContactKnownCredentials(shared.value);
        line = {{QStringLiteral("contact"), shared.value},
                {QStringLiteral("name"), contacts_->getContactDisplayName(shared.value).value},
                {QStringLiteral("login"), known.value.isEmpty() ? QString() : known.value.first().value}};
    });
    return line.isEmpty() ? failure(QStringLiteral("message %1 shares no contact").arg(messageId)) : line;
}

// Returns the ids in the order the core suggests them; no match is an empty array, not an error.
QJsonObject HeadlessClient::mentions(const QJsonObject &command)
{
    const qint64 chatId = int64Of(command, "chat");
    const QString part = command.value(QStringLiteral("part")).toString();
    QJsonArray suggested;
    zorbel::e2e::waitForCore(chats_.get(), [&] {
        const CoreApi::Int64ListResult found = chats_->getChatSuggestedContacts(chatId, part);
        for (const qint64 contactId : found.value)
            suggested.append(contactId);
    });
    return {{QStringLiteral("contacts"), suggested}};
}

QJsonObject HeadlessClient::page(const QJsonObject &command, qint64 id)
{
    const qint64 chatId = int64Of(command, "chat");
    const int count = command.value(QStringLiteral("count")).toInt(50);
    // As a chat opens on the desktop: its newest messages, asked of the server where the stored
    // ones do not reach.
    const CoreApi::ChatsGeneratedInterface::ChatMessagesResultDelegateV4 paged(
        this, [this, id](const CoreApi::MessagesIdsResultV2 &result) {
            QJsonArray messages;
            for (const qint64 messageId : result.messagesIds) {
                // Messages that describeShownMessage gives no line for are left out, so the array
                // can be shorter than the list of ids.
                if (const std::optional<QJsonObject> line = describeShownMessage(messageId))
                    messages.append(*line);
            }
            answer(id, {{QStringLiteral("result"), result.result}, {QStringLiteral("messages"), messages}});
        });
    postCall(chats_.get(), [chats = chats_, chatId, count, id, paged] {
        // The command's id doubles as the request's first argument; the reply itself uses the id
        // captured in the delegate.
        chats->requestChatMessagesFromMessageV5(id, chatId, CoreApi::RelativeMessageType::LastMessage, 0, 0, count,
                                                paged);
    });
    return {};
}
