#pragma once

#include "qmlhost/async_image_response.h"

#include <atomic>

// The kinds of picture the asynchronous provider serves, one response class each. Each makes its
// request on the GUI thread (makeRequest) and is otherwise an AsyncImageResponse.

// "contact": the contact's avatar from the contact service.
class ContactAsyncImageResponse : public AsyncImageResponse
{
    Q_OBJECT

public:
    ContactAsyncImageResponse(qint64 contactId, const QSize &requestedSize);
    ~ContactAsyncImageResponse() override;

protected:
    void makeRequest() override;
};

// "chat": the chat's avatar from the chat service.
class ChatAsyncImageResponse : public AsyncImageResponse
{
    Q_OBJECT

public:
    explicit ChatAsyncImageResponse(qint64 chatId);
    ~ChatAsyncImageResponse() override;

protected:
    void makeRequest() override;
};

// "thumbnail", and "chat" with a message id (an invitation card): the message's thumbnail, cached
// in its entry or read by the message repository.
class AttachmentThumbnailResponse : public AsyncImageResponse
{
    Q_OBJECT

public:
    explicit AttachmentThumbnailResponse(qint64 messageId);
    ~AttachmentThumbnailResponse() override;

protected:
    void makeRequest() override;
};

// "imageMessage": the full picture of an image message, its ready resized copy or else its file,
// exported from the container into memory.
class ImageMessageResponse : public AsyncImageResponse
{
    Q_OBJECT

public:
    ImageMessageResponse(qint64 messageId, qint64 chatId, const QSize &requestedSize);
    ~ImageMessageResponse() override;

    qint64 messageId() const { return messageId_; }
    qint64 chatId() const { return chatId_; }

public slots:
    // The export service's answers, for every export: only the one of this request counts.
    void onExportError(qlonglong taskId);
    void onExportBinaryResult(qlonglong taskId, QByteArray data);

protected:
    void makeRequest() override;

private:
    const qint64 messageId_;
    const qint64 chatId_;
    // Set on the GUI thread, read where the answers arrive; 0 until the export was accepted.
    std::atomic<qint64> exportRequestId_ {0};
};

// "file": a container file's thumbnail from the file repository.
class FileAsyncImageResponse : public AsyncImageResponse
{
    Q_OBJECT

public:
    FileAsyncImageResponse(qint64 fileId, const QSize &requestedSize);
    ~FileAsyncImageResponse() override;

protected:
    void makeRequest() override;
};

// Any other kind: the engine still needs a response, and this one fails at once.
class UnknownKindImageResponse : public AsyncImageResponse
{
    Q_OBJECT

public:
    explicit UnknownKindImageResponse(const QString &kind);
    ~UnknownKindImageResponse() override;

protected:
    void makeRequest() override;
};
