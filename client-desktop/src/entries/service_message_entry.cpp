#include "entries/service_message_entry.h"

#include "base/gui_affinity.h"
#include "identity/app_info.h"

#include <QCoreApplication>
#include <QTextDocument>

namespace {

using Kind = CoreApi::ServiceMessageType;

QString tr(const char *text)
{
    return QCoreApplication::translate("MessageEntry", text);
}

// The plain text of a notice read as HTML: markup goes, entities become their characters, each
// "<br />" a line feed and a contact link its name. One document serves every notice; it is not
// thread-safe, hence the GUI thread only.
QString plainTextOf(const QString &html)
{
    GUI_THREAD_ONLY();
    static QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Seconds as hours:minutes:seconds, two digits each at least; the hours go past 24 for a long group
// call rather than wrapping like a time of day.
QString durationText(qint64 seconds)
{
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

} // namespace

ServiceMessageEntry::ServiceMessageEntry(CoreApi::ServiceMessageType type, qint64 id)
    : MessageEntry(Service, id), serviceType_(type), template_(templateOf(type))
{ }

ServiceMessageEntry::~ServiceMessageEntry() = default;

QString ServiceMessageEntry::templateOf(CoreApi::ServiceMessageType type)
{
    switch (type) {
    case Kind::GroupChatCreated:
        return tr("%1 created the group \"%2\"");
    case Kind::GroupChatUserAdded:
        return tr("%1 added %2 to the group");
    case Kind::GroupChatUserExcluded:
        return tr("%1 excluded %2 from the group");
    case Kind::GroupChatUserExit:
        return tr("%1 left the group");
    case Kind::GroupChatNameChanged:
        return tr("%1 changed the group name to \"%2\"");
    case Kind::GroupChatAvatarChanged:
        return tr("%1 changed the group picture");
    case Kind::GroupChatAdminAssigned:
    case Kind::ChannelAdminAssigned:
        return tr("%1 became the admin");
    case Kind::GroupChatClosed:
        return tr("%1 closed the group");
    case Kind::GroupChatYouAreExcluded:
    case Kind::ChannelYouAreExcluded:
        return tr("%1 removed you");
    case Kind::GroupChatAccepted:
        return tr("%1 joined the group");
    case Kind::ConferenceCallStarted:
        return tr("%1 started a conference call");
    case Kind::GroupChatCallEnded:
        return tr("Conference call ended at %1") + QLatin1Char('\n') + tr("(duration %2)");
    case Kind::GroupChatAdminUnassigned:
    case Kind::ChannelAdminUnassigned:
        return tr("%1 excluded from admins");
    case Kind::UserJoinedMessenger:
        return tr("Yours contact joined %1").arg(AppInfo::targetName());
    case Kind::ScreenshotTaken:
        return tr("%1 took a screenshot");
    case Kind::NewDeviceAuthorized:
        return tr("Detected a new login into your account from a new device on %1.<br />Device: %2.<br />IP "
                  "address: %3.");
    case Kind::ChannelCreated:
        return tr("%1 created the channel \"%2\"");
    case Kind::ChannelUserAdded:
        return tr("%1 added %2 to the channel");
    case Kind::ChannelUserExcluded:
        return tr("%1 excluded %2 from the channel");
    case Kind::ChannelUserExit:
        return tr("%1 left the channel");
    case Kind::ChannelNameChanged:
        return tr("%1 changed the channel name to \"%2\"");
    case Kind::ChannelAvatarChanged:
        return tr("%1 changed the channel picture");
    case Kind::ChannelClosed:
        return tr("%1 closed the channel");
    case Kind::ChannelAccepted:
        return tr("%1 joined the channel");
    default:
        return tr("Unknown service message type");
    }
}

void ServiceMessageEntry::setData(const GhostDataType &ghost)
{
    MessageEntry::setData(ghost);
    targetContactId_ = readTargetContactId();
}

QString ServiceMessageEntry::displayText(TextFormatOptions flags) const
{
    const QString html = htmlText(flags);
    if (flags.testFlag(Html))
        return html;
    // The chat list's one line: a two-line notice (a group call's end, a new device) joins up.
    const QString plain = plainTextOf(html);
    return flags.testFlag(SingleLine) ? QString(plain).replace(QLatin1Char('\n'), QLatin1Char(' ')) : plain;
}

QString ServiceMessageEntry::textForReply()
{
    return displayText({});
}

QVariantMap ServiceMessageEntry::getContent()
{
    if (serviceType_ == Kind::NewDeviceAuthorized)
        load();
    return {{QStringLiteral("serviceMessage"), displayText(Html)}};
}

void ServiceMessageEntry::setNewDeviceInfo(qint64, const QString &device, const QString &address, const QString &)
{
    newDeviceName_ = device;
    newDeviceAddress_ = address;
}

qint64 ServiceMessageEntry::readTargetContactId() const
{
    switch (serviceType_) {
    case Kind::GroupChatUserAdded:
    case Kind::GroupChatUserExcluded:
    case Kind::ChannelUserAdded:
    case Kind::ChannelUserExcluded: {
        bool number = false;
        const qint64 id = textOriginal_.toLongLong(&number);
        return number ? id : 0;
    }
    default:
        return 0;
    }
}

QString ServiceMessageEntry::contactHtml(qint64 contactId, TextFormatOptions flags) const
{
    if (contactId == 0)
        return QString();
    // The link escapes the name itself; the plain name is escaped here, so that the whole notice is
    // HTML in either form and a name's markup stays text.
    const QString text = getContactText(contactId, flags & Html);
    return flags.testFlag(Html) ? text : text.toHtmlEscaped();
}

QString ServiceMessageEntry::htmlText(TextFormatOptions flags) const
{
    // Asked for only by the notices that name the sender: asking starts the contact's load.
    const auto sender = [this, flags] { return contactHtml(contactId(), flags); };
    switch (serviceType_) {
    case Kind::GroupChatCreated:
    case Kind::GroupChatNameChanged:
    case Kind::ChannelCreated:
    case Kind::ChannelNameChanged:
        // text_ is the message text's HTML form; both placeholders go in one pass, so a name that
        // holds a placeholder is not filled again.
        return template_.arg(sender(), text_);
    case Kind::GroupChatUserAdded:
    case Kind::GroupChatUserExcluded:
    case Kind::ChannelUserAdded:
    case Kind::ChannelUserExcluded:
        targetContactId_ = readTargetContactId();
        return template_.arg(sender(), contactHtml(targetContactId_, flags));
    case Kind::GroupChatCallEnded: {
        // Not a number, or below zero, counts as no time at all.
        const qint64 seconds = qMax(0, textOriginal_.toInt());
        const QString ended = dateTime().time().toString(QStringLiteral("HH:mm"));
        return template_.arg(ended, durationText(seconds)).replace(QLatin1Char('\n'), QLatin1String("<br />"));
    }
    case Kind::NewDeviceAuthorized: {
        // The device and the address come from the server: text, never markup of the notice.
        const QDateTime at = dateTime();
        const QString when = at.toLocalTime().toString(Qt::TextDate) + QLatin1Char(' ') + at.timeZoneAbbreviation();
        return template_.arg(when.toHtmlEscaped(), newDeviceName_.toHtmlEscaped(), newDeviceAddress_.toHtmlEscaped());
    }
    case Kind::GroupChatUserExit:
    case Kind::GroupChatAvatarChanged:
    case Kind::GroupChatAdminAssigned:
    case Kind::GroupChatClosed:
    case Kind::GroupChatYouAreExcluded:
    case Kind::GroupChatAccepted:
    case Kind::ConferenceCallStarted:
    case Kind::GroupChatAdminUnassigned:
    case Kind::ScreenshotTaken:
    case Kind::ChannelUserExit:
    case Kind::ChannelAvatarChanged:
    case Kind::ChannelAdminAssigned:
    case Kind::ChannelAdminUnassigned:
    case Kind::ChannelClosed:
    case Kind::ChannelYouAreExcluded:
    case Kind::ChannelAccepted:
        return template_.arg(sender());
    default:
        return template_;
    }
}
