#pragma once

#include "entries/message_entry.h"

#include <QUrl>

// A message that carries a file: its name, size, path, transfer state and progress, and a small
// thumbnail. It takes the file's data from the gathered data's attachment record and is loaded
// then; later the repository keeps it current with the update operations as the core reports a
// change, and the chat service writes the state and progress of an export. Image and voice
// messages are its subclasses. GUI thread.
class AttachmentMessageEntry : public MessageEntry
{
public:
    explicit AttachmentMessageEntry(qint64 id);
    ~AttachmentMessageEntry() override;

    // The base fields, then the attachment record when the gathering read one; loaded afterwards,
    // except a voice message, whose duration and levels come in the second step.
    void setData(const GhostDataType &ghost) override;
    // "Attachment", whatever the flags.
    QString displayText(TextFormatOptions flags) const override;
    // Asks for the load first; the file name.
    QString textForReply() override;
    // The file keys only, each read after asking for the load.
    QVariantMap getContent() override;
    // The bytes held: a thumbnail of at most kMaxHeldThumbnail bytes, else none.
    QByteArray thumbnail() const override;
    bool hasAttachment() override { return true; }
    // Only a file that is here whole.
    bool isForwardable() const override;
    // Asks for the load first; the content state.
    virtual ContentState getState();
    // Path, size, state, progress and thumbnail from the record; an export of the message's file
    // that is running wins over the state the core reported.
    virtual void setAttachmentData(const AttachmentData &data);

    // Each asks for the load first.
    QString getFileName();
    QString getFilePath();
    qint64 getFileSize();
    double getFileProgress();
    QUrl thumbnailUrl();

    // The path of a failed answer is empty. Whether the path changed; the file name follows it.
    bool updateFilePath(const CoreApi::StringResult &filePath);
    // 0 for a failed answer or a negative size.
    void updateFileSize(const CoreApi::Int64Result &fileSize);
    // The core's state mapped (ContentAbsent for a failure or a value outside the core's range);
    // whether it changed.
    bool updateState(const CoreApi::MessageContentStateResult &state);
    bool updateState(ContentState state);
    // Percent, bounded to 0..100; 0 for a failed answer.
    void updateProgressPercents(const CoreApi::Int64Result &percent);
    void updateProgressPercents(int percent);
    // A share of 0.0 to 1.0, as the export reports it.
    void updateProgress(double progress);
    // Keeps bytes of up to kMaxHeldThumbnail and points the URL at the provider that serves them;
    // a larger thumbnail is not kept, and its URL names the provider that reads it through the
    // repository. A failed or empty answer leaves no thumbnail and no URL. Always true.
    bool updateThumbnail(const CoreApi::ByteArrayResult &thumbnail);

    static ContentState mapContentState(const CoreApi::MessageContentStateResult &state);
    // The states in which the content file is on this computer at the file path.
    static bool isLocalFileState(ContentState state);

    static constexpr int kMaxHeldThumbnail = 8192;

protected:
    AttachmentMessageEntry(Type type, qint64 id);

    // Runs after every change of the content state or the path, so that a subclass's URL follows.
    virtual void contentStateChangedEvent() { }
    // The content state without asking for the load.
    ContentState contentState() const { return contentState_; }
    // The path without asking for the load.
    QString filePath() const { return filePath_; }
    // The keys every file entry has; values read after asking for the load.
    QVariantMap attachmentContent();

private:
    QString fileName_;
    QString filePath_;
    qint64 fileSize_ = 0;
    ContentState contentState_ = ContentAbsent;
    double progress_ = 0.0;
    QUrl thumbnailUrl_;
    QByteArray thumbnail_;
};
