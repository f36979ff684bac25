#pragma once

#include "entries/message_entry.h"

#include "core/types/message_kinds.h"

#include <QString>
#include <QVariantMap>

// A notice the system puts into a chat: a group made or renamed, a member added or gone, a call
// ended, a sign-in on a new device. It turns the notice's kind, its sender and its text into a
// sentence for the timeline, with the names of the contacts involved as links to their details in
// the HTML form. A new-device notice's details are not in the message: the repository fetches them
// on the entry's first use and hands them over with setNewDeviceInfo. GUI thread.
class ServiceMessageEntry : public MessageEntry
{
public:
    ServiceMessageEntry(CoreApi::ServiceMessageType type, qint64 id);
    ~ServiceMessageEntry() override;

    // Also reads the second participant of a member notice from the text, so that it is known
    // before the notice is first shown.
    void setData(const GhostDataType &ghost) override;
    // The notice: HTML with Html, else plain, on one line with SingleLine. Rebuilt at each call: a name that was empty
    // while its contact loaded shows once the repository has announced the message as changed.
    QString displayText(TextFormatOptions flags) const override;
    // The plain notice, without links.
    QString textForReply() override;
    // "serviceMessage": the HTML notice. A new-device notice first asks for its details.
    QVariantMap getContent() override;

    // The device and the IP address of a new-device notice; the hash and the details are unused.
    void setNewDeviceInfo(qint64 deviceHash, const QString &device, const QString &address, const QString &details);

    CoreApi::ServiceMessageType serviceType() const { return serviceType_; }
    // The second participant of a member-added or member-excluded notice, 0 for any other notice or
    // a text that names nobody.
    qint64 targetContactId() const { return targetContactId_; }

private:
    static QString templateOf(CoreApi::ServiceMessageType type);
    // The notice as HTML: names escaped (and linked with Html), the template filled in one pass.
    QString htmlText(TextFormatOptions flags) const;
    // A contact's name as HTML content: the link with Html, else the escaped name.
    QString contactHtml(qint64 contactId, TextFormatOptions flags) const;
    qint64 readTargetContactId() const;

    const CoreApi::ServiceMessageType serviceType_;
    const QString template_;
    mutable qint64 targetContactId_ = 0;
    QString newDeviceName_;
    QString newDeviceAddress_;
};
