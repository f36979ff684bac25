/*
 * Turns a call-history record into the texts, the state and the duration of a call's row.
 * setData() fills the base fields and then passes the record to setCallData(), which derives all
 * of them in one go; the getters afterwards only return them. The call result is mapped twice, to
 * a text and to a State, so a new result has to be added to both mappings.
 */
#include "entries/call_message_entry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>

namespace {

using Result = CoreApi::CallResult;

} // namespace

// The default text is what displayText() gives as long as no record has been set.
CallMessageEntry::CallMessageEntry(qint64 id)
    : MessageEntry(Call, id)
    , messageText_(QCoreApplication::translate("MessageEntry", "Call details", "Call service default message"))
{ }

CallMessageEntry::~CallMessageEntry() = default;

void CallMessageEntry::setData(const GhostDataType &ghost)
{
    MessageEntry::setData(ghost);
    setCallData(ghost.callRecord);
    // Marked loaded even when no record came: the defaults then stand, and the getters' load() has
    // no second step left to ask for.
    markLoaded();
}

void CallMessageEntry::setCallData(const std::optional<CoreApi::CallRecordEntity> &record)
{
    if (!record) {
        qWarning() << "CallMessageEntry::setCallData(): invalid optional for message" << id();
        return;
    }
    incoming_ = record->isIncoming;
    messageText_ = incoming_ ? QCoreApplication::translate("MessageEntry", "Incoming call", "Call service message")
                             : QCoreApplication::translate("MessageEntry", "Outgoing call", "Call service message");
    duration_ = record->duration;
    stateText_ = callResultToString(record->callResult);
    state_ = stateOf(record->callResult);
}

// Hides Loadable::state(), which is not virtual: through a MessageEntry pointer, state() gives the
// loading state instead of the call's outcome.
CallMessageEntry::State CallMessageEntry::state()
{
    load();
    return state_;
}

qint64 CallMessageEntry::duration()
{
    load();
    return duration_;
}

bool CallMessageEntry::isIncoming()
{
    load();
    return incoming_;
}

QString CallMessageEntry::stateText()
{
    load();
    return stateText_;
}

QString CallMessageEntry::messageText()
{
    load();
    return messageText_;
}

QString CallMessageEntry::callResultToString(CoreApi::CallResult result)
{
    const auto text = [](const char *source) {
        return QCoreApplication::translate("MessageEntry", source, "Call service message result");
    };
    // Built on the first call, so the texts keep the translation installed at that time. For a
    // value not listed the lookup gives a null string, just as stateOf() gives Unknown.
    static const QHash<int, QString> texts {
        {int(Result::IncomingAnswered), text("Incoming")},
        {int(Result::OutgoingAnswered), text("Outgoing")},
        {int(Result::OutgoingBusy), text("Busy")},
        {int(Result::OutgoingNotAnswered), text("Canceled")},
        {int(Result::Declined), text("Declined")},
        {int(Result::IncomingMissed), text("Missed")},
        {int(Result::Failed), text("Error")},
    };
    return texts.value(int(result));
}

// Both answered results become Accepted, because the direction is kept apart in incoming_.
CallMessageEntry::State CallMessageEntry::stateOf(CoreApi::CallResult result)
{
    switch (result) {
    case Result::IncomingAnswered:
    case Result::OutgoingAnswered:
        return Accepted;
    case Result::OutgoingBusy:
        return Busy;
    case Result::OutgoingNotAnswered:
        return Canceled;
    case Result::Declined:
        return Declined;
    case Result::IncomingMissed:
        return Missed;
    case Result::Failed:
        return Error;
    default:
        return Unknown;
    }
}

QString CallMessageEntry::displayText(TextFormatOptions) const
{
    return messageText_;
}

QString CallMessageEntry::textForReply()
{
    return messageText();
}

QVariantMap CallMessageEntry::getContent()
{
    // A braced list is evaluated from left to right, so incoming_ is read after the getters before
    // it have asked for the load.
    return {
        {QStringLiteral("text"), messageText()},  {QStringLiteral("textPreview"), messageText()},
        {QStringLiteral("duration"), duration()}, {QStringLiteral("stateText"), stateText()},
        {QStringLiteral("state"), int(state())},  {QStringLiteral("isIncoming"), incoming_},
    };
}

#include "moc_call_message_entry.cpp"
