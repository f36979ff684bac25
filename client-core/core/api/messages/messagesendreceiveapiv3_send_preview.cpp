// Sending: the link preview of a text that is one link. The service is asked for it when the text
// is taken on; the answer travels in the text's own post when it comes before the text is
// encrypted (or posted in clear), and otherwise in an edit made once the post is answered.
//
// The encryptor reads the upload's preview fields on its own thread while it splits the text, so
// the answer never goes into an upload the encryptor may hold: it waits in the request, and only
// the step that hands the upload over writes it in, before the handing.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include <algorithm>

namespace CoreApi::ApiV2 {

namespace {

// Link previews are asked for with this flag word; its meaning is the server's.
constexpr quint32 kPreviewRequestFlags = 10;

const QByteArray kPreviewEditType = QByteArrayLiteral("com.zorbel.textmessagewithpreview");

} // namespace

void MessageSendReceiveHttpApi::askPreviewOnce(const std::shared_ptr<PendingUpload> &upload)
{
    // An upload that holds its preview already carries it, as the edit made for it does: asking
    // again would make one edit after another.
    if (upload->attributes.previewUrl.isEmpty() || !upload->attributes.previewData.isEmpty()
        || previewRequestOf(upload->attributes.senderMessageId) != previewRequests_.end())
        return;
    const quint64 opaque = getUniqueOpaque();
    PreviewRequest request;
    request.upload = upload;
    previewRequests_.insert(opaque, request);
    requestPreviewForUrl(opaque, upload->attributes.previewUrl, kPreviewRequestFlags);
}

void MessageSendReceiveHttpApi::putAnsweredPreviewIn(PendingUpload &upload)
{
    const auto request = previewRequestOf(upload.attributes.senderMessageId);
    if (request == previewRequests_.end() || !request->answered || request->upload.get() != &upload)
        return;
    // Answered: a later turn of the upload asks no more, with or without a preview.
    upload.attributes.previewUrl.clear();
    upload.attributes.previewId = request->id;
    upload.attributes.previewData = request->data;
    request->inPost = !request->data.isEmpty();
}

QHash<quint64, MessageSendReceiveHttpApi::PreviewRequest>::iterator
MessageSendReceiveHttpApi::previewRequestOf(qint64 senderMessageId)
{
    return std::find_if(previewRequests_.begin(), previewRequests_.end(), [senderMessageId](const PreviewRequest &r) {
        return r.upload->attributes.senderMessageId == senderMessageId;
    });
}

void MessageSendReceiveHttpApi::endPreviewRequestWhenAnswered(QHash<quint64, PreviewRequest>::iterator request)
{
    if (!request->answered || request->serverMessageId == 0)
        return;
    const PreviewRequest ended = request.value();
    previewRequests_.erase(request);
    if (!ended.inPost && !ended.data.isEmpty())
        sendPreviewAsEdit(ended);
}

void MessageSendReceiveHttpApi::sendPreviewAsEdit(const PreviewRequest &request)
{
    MessageUploadAttributes attributes = request.upload->attributes;
    attributes.messageAttributes = 0;
    attributes.editMessageId = request.serverMessageId;
    attributes.mimeType = kPreviewEditType;
    attributes.previewUrl.clear();
    attributes.previewId = request.id;
    attributes.previewData = request.data;
    MessageDestinationInfo destination = request.upload->destination;
    destination.noPush = true;
    requestSendMessage(attributes, destination, false);
}

} // namespace CoreApi::ApiV2
