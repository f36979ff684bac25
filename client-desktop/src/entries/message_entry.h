#pragma once

#include "entries/loadable_object.h"
#include "entries/reply_markup.h"
#include "repositories/attachment_data.h"

#include "core/controllers/api/calls_listeners.h"
#include "core/types/api_result.h"
#include "core/types/chat_link_api_types.h"
#include "core/types/message_getter_results.h"
#include "core/types/message_kinds.h"
#include "core/utils/text/text_entity.h"

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

// The GUI side's record of one message: sender, chat, time, delivery state, its text in the forms
// the views need (HTML, a plain preview, the raw text) and whatever its kind adds. The message
// repository gathers a message's data on the chats manager's thread into a GhostDataType, builds
// the entry from it here with create() and owns it through a shared pointer; later changes arrive
// through the update operations. This class is also the entry of every kind the application does
// not show (Unsupported). A gadget for QML's sake: QML names its enumerations and cannot create it.
// GUI thread.
class MessageEntry : public LoadableObject
{
    Q_GADGET

public:
    // Date and UnreadSign are timeline rows that are not messages; no entry has them. No class
    // exists for Sticker and CustomType.
    enum Type : int {
        UnknownType = 0,
        Text = 1,
        TextWithPreview = 2,
        Attachment = 3,
        Service = 4,
        Captcha = 5,
        MiniBubble = 6,
        Image = 7,
        Call = 8,
        Voice = 9,
        Contact = 10,
        Deleted = 11,
        Unsupported = 12,
        Sticker = 13,
        CustomType = 14,
        Date = 15,
        UnreadSign = 16,
    };
    Q_ENUM(Type)
    enum Direction : int { NoDirection = 0, Incoming = 1, Outgoing = 2 };
    Q_ENUM(Direction)
    enum DeliveryStatus : int {
        UnknownStatus = 0,
        StatusUploaded = 1,
        StatusDelivered = 2,
        StatusRead = 3,
        StatusUploading = 4,
        StatusError = 5,
    };
    Q_ENUM(DeliveryStatus)
    // The state of an attachment's file.
    enum ContentState : int {
        ContentAbsent = 0,
        ContentUploading = 1,
        ContentAvailableForDownload = 2,
        ContentDownloading = 3,
        ContentAvailable = 4,
        ContentCanceled = 5,
        ContentDownloadError = 6,
        ContentAvailableForUpload = 7,
        ContentExporting = 8,
        ContentImporting = 9,
        ContentError = 10,
    };
    Q_ENUM(ContentState)
    // The form of a display text: without Html it is plain; SingleLine turns line feeds into blanks.
    enum TextFormatOption : int { Html = 1, SingleLine = 2 };
    Q_DECLARE_FLAGS(TextFormatOptions, TextFormatOption)
    Q_FLAG(TextFormatOptions)

    // The gathered data of one message, every field as the core answered it: a value counts only
    // with the code Ok, and a failed field gives the entry that field's empty value. Filled on the
    // chats manager's thread, copied to the GUI thread; a value, any thread.
    struct GhostDataType
    {
        qint64 messageId = 0;
        CoreApi::Int64Result chatId;
        CoreApi::Int64Result contactId;
        CoreApi::StringResult text;
        CoreApi::MessageTypeResult messageType;
        CoreApi::DateTimeResult dateTime;
        CoreApi::MessageDeliveryStatusResult deliveryStatus;
        CoreApi::MessageMimeTypeResult mimeType;
        CoreApi::ServiceMessageTypeResult serviceMessageType;
        // Not gathered: every entry built from gathered data has the empty markup.
        CoreApi::ByteArrayResult replyMarkup;
        // The JSON list form.
        CoreApi::ByteArrayResult textEntities;
        CoreApi::Int64Result replyMessageId;
        Type type = UnknownType;
        CoreApi::Int64Result sharedContactId;
        CoreApi::BoolResult mentioned;
        CoreApi::BoolResult edited;
        CoreApi::BoolResult forwarded;
        // Image messages only.
        CoreApi::ImageMessageResizesResult imageResizes;
        // Link-preview messages only.
        CoreApi::MessagePreviewInfoResult previewInfo;
        // Call messages only: the call-history record the message's text names, when the calls
        // area found one.
        std::optional<CoreApi::CallRecordEntity> callRecord;
        // Attachment, image and voice messages only.
        std::optional<AttachmentData> attachmentData;
        CoreApi::StringResult referrer;
    };

    explicit MessageEntry(qint64 id);
    MessageEntry(Type type, qint64 id);
    ~MessageEntry() override;

    MessageEntry(const MessageEntry &) = delete;
    MessageEntry &operator=(const MessageEntry &) = delete;

    // A new entry of the ghost's type that the caller owns, filled from the ghost but neither
    // marked loaded nor cached; null, with a critical line, for a type beyond the enumeration.
    static MessageEntry *create(const GhostDataType &ghost);
    // The entry type of the core's message type (a failed answer counts as none); a service message
    // is a call entry only for the core's call notice.
    static Type mapTypeFromResult(const CoreApi::MessageMimeTypeResult &mime,
                                  const CoreApi::ServiceMessageTypeResult &service);

    // The virtual operations in their slot order, after the destructor and markGhost().
    // Asks the registered message repository for the second loading step, which only a state-0
    // entry takes.
    void load() override;
    // Copies the fields every kind has.
    virtual void setData(const GhostDataType &ghost);
    virtual QString displayText(TextFormatOptions flags) const;
    virtual QString textForReply();
    // The map QML reads as the row's content; complete in itself for every class.
    virtual QVariantMap getContent();
    virtual QString commentsReferenceUrl() const;
    virtual QByteArray thumbnail() const;
    virtual bool hasAttachment();
    virtual bool isEditable() const;
    virtual bool isForwardable() const;

    qint64 chatId() const { return chatId_; }
    qint64 contactId() const { return contactId_; }
    Direction direction() const { return direction_; }
    Type type() const { return type_; }
    DeliveryStatus deliveryStatus() const { return deliveryStatus_; }
    QDateTime dateTime() const { return dateTime_; }
    ReplyMarkup replyMarkup() const { return replyMarkup_; }
    QList<TextEntity> textEntities() const { return textEntities_; }
    qint64 replyMessageId() const { return replyMessageId_; }
    qint64 sharedContactId() const { return sharedContactId_; }
    bool isMentioned() const { return mentioned_; }
    bool isEdited() const { return edited_; }
    bool isForwarded() const { return forwarded_; }
    QString referrer() const { return referrer_; }
    // The text as written, its plain preview and its entities' JSON, as updateText left them.
    QString textOriginal() const { return textOriginal_; }
    QString textPreview() const { return textPreview_; }
    QByteArray textEntitiesData() const { return textEntitiesData_; }

    // Each takes the value, or the field's empty value for a failed answer.
    void updateChatId(const CoreApi::Int64Result &chatId);
    void updateContactId(const CoreApi::Int64Result &contactId);
    void updateDirection(const CoreApi::MessageTypeResult &messageType);
    void updateDateTime(const CoreApi::DateTimeResult &dateTime);
    void updateDeliveryStatus(const CoreApi::MessageDeliveryStatusResult &deliveryStatus);
    void updateReplyMarkup(const CoreApi::ByteArrayResult &replyMarkup);
    // The raw text, its plain preview, its entities and, through the registered repository's
    // processor, its HTML form.
    void updateText(const CoreApi::StringResult &text, const CoreApi::ByteArrayResult &entities);
    void updateReplyMessageId(const CoreApi::Int64Result &replyMessageId);
    void updateSharedContactId(const CoreApi::Int64Result &sharedContactId);
    void updateEdited(const CoreApi::BoolResult &edited);
    void updateForwarded(const CoreApi::BoolResult &forwarded);
    void updateReferrer(const CoreApi::StringResult &referrer);
    void setEdited() { edited_ = true; }

    // A contact's name for a service text, with Html a link to the contact's details around the
    // escaped name. Empty while the contact is not loaded: the repository is then asked to announce
    // this message once it is, and the contact's load is started.
    QString getContactText(qint64 contactId, TextFormatOptions flags) const;

    // The length of the plain preview, in UTF-16 units.
    static constexpr int kTextPreviewLength = 1000;

protected:
    // The translated text of an entry the application does not show.
    static QString unsupportedText();

    QString text_;
    QString textPreview_;
    QString textOriginal_;
    QByteArray textEntitiesData_;

private:
    static Direction mapDirection(const CoreApi::MessageTypeResult &messageType);
    static DeliveryStatus mapDeliveryStatus(const CoreApi::MessageDeliveryStatusResult &deliveryStatus);

    qint64 chatId_ = 0;
    qint64 contactId_ = 0;
    Direction direction_ = NoDirection;
    const Type type_;
    DeliveryStatus deliveryStatus_ = UnknownStatus;
    QDateTime dateTime_;
    ReplyMarkup replyMarkup_;
    QList<TextEntity> textEntities_;
    qint64 replyMessageId_ = 0;
    qint64 sharedContactId_ = 0;
    bool mentioned_ = false;
    bool edited_ = false;
    bool forwarded_ = false;
    QString referrer_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MessageEntry::TextFormatOptions)
Q_DECLARE_METATYPE(MessageEntry::GhostDataType)
Q_DECLARE_METATYPE(QSharedPointer<MessageEntry>)
