#pragma once

#include "entries/message_entry.h"

#include "core/controllers/api/calls_listeners.h"
#include "core/types/call_types.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The notice a call leaves in its chat: "Incoming call" or "Outgoing call" with the call's outcome
// or duration, all taken from the call-history record the repository found for the message. Built
// whole from the gathered data and loaded from then on; a change of the message builds a new one.
// A gadget for QML's sake: QML names its State and cannot create it. GUI thread.
class CallMessageEntry : public MessageEntry
{
    Q_GADGET

public:
    enum State : int { Unknown = 0, Accepted = 1, Canceled = 2, Declined = 3, Missed = 4, Error = 5, Busy = 6 };
    Q_ENUM(State)

    explicit CallMessageEntry(qint64 id);
    ~CallMessageEntry() override;

    // The common fields, then the call record; the entry is loaded after it.
    void setData(const GhostDataType &ghost) override;
    // Without a record (no calls area, none found) a warning, and the entry keeps its defaults.
    void setCallData(const std::optional<CoreApi::CallRecordEntity> &record);

    // Each asks for the load first, which changes nothing for an entry built from gathered data.
    State state();
    // As the record gives it: milliseconds.
    qint64 duration();
    bool isIncoming();
    QString stateText();
    QString messageText();

    // The result's text; empty for a value the core does not define.
    static QString callResultToString(CoreApi::CallResult result);

    // The bubble's text, whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    QString textForReply() override;
    // "text", "textPreview", "duration", "stateText", "state", "isIncoming".
    QVariantMap getContent() override;

private:
    static State stateOf(CoreApi::CallResult result);

    State state_ = Unknown;
    qint64 duration_ = 0;
    bool incoming_ = false;
    QString stateText_;
    QString messageText_;
};
