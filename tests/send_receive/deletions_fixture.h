#pragma once

// Helpers for the tests of deletions, service-message fetches and link previews, over the
// service's fixture (message_send_receive_fixture.h):
//
//   deletions_test::rows(f, tag)                 the cached-request rows of a tag, oldest first
//   deletions_test::goOnline(f) / goOffline(f)   the core's online edge, through the dispatcher
//   deletions_test::onlineOptions()              the fixture's options, the core online
//   deletions_test::startReady(f)                initialized, the client ready and the own
//                                                devices answered, so uploads go out
//   deletions_test::requestWithPreview(f, id)    a message in clear that asks for a link preview
//   deletions_test::previewRequestOpaque(f)      the opaque that preview was asked for with
//   deletions_test::answerPost(f, id, serverId)  the client's posting result
//   deletions_test::nonSecretPosts(f)            the bodies of the posts in clear, by sender id

#include "login_hash.h"
#include "message_send_receive_fixture.h"

#include "core/storages/local_cached_requests_storage_interface.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>

namespace deletions_test {

using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;

inline QList<CachedRequest> rows(MessageSendReceiveFixture &f, Tag tag)
{
    return f.storages.cachedRequests->getRequestsByTag(tag);
}

inline QList<CachedRequest> deletionRows(MessageSendReceiveFixture &f)
{
    return rows(f, LocalCachedRequestsStorageInterface::DeleteMessages);
}

inline void goOnline(MessageSendReceiveFixture &f)
{
    f.dispatcher->setOnlineState(true);
    QTRY_VERIFY(f.api->isOnline());
}

inline void goOffline(MessageSendReceiveFixture &f)
{
    f.dispatcher->setOnlineState(false);
    QTRY_VERIFY(!f.api->isOnline());
}

inline DeletedMessage deleted(const char *sender, qint64 senderMessageId)
{
    DeletedMessage message;
    message.senderHash = loginHash(sender);
    message.senderMessageId = senderMessageId;
    return message;
}

inline MessageSendReceiveFixture::Options onlineOptions()
{
    MessageSendReceiveFixture::Options options;
    options.online = true;
    return options;
}

inline bool startReady(MessageSendReceiveFixture &f)
{
    if (!f.initialize())
        return false;
    QSignalSpy ready(f.api.get(), &CoreApi::ApiV2::MessageSendReceiverApiInterface::ready);
    emit f.client->callbackReady();
    emit f.connection->callbackOwnEncryptionCertsV4Result(1, 0, {}, false);
    return ready.count() > 0 || ready.wait(5000);
}

inline const QByteArray &previewUrl()
{
    static const QByteArray url = QByteArrayLiteral("https://example.test/article");
    return url;
}

// Alice's text to bob in a chat that is not secret: it is posted in clear, without certificates.
inline void requestWithPreview(MessageSendReceiveFixture &f, qint64 senderMessageId)
{
    CoreApi::ApiV2::MessageUploadAttributes attributes;
    attributes.mimeType = "com.zorbel.textmessage";
    attributes.content = "see " + previewUrl();
    attributes.senderMessageId = senderMessageId;
    attributes.localChatId = 7;
    attributes.chatId = 700;
    attributes.secretChat = false;
    attributes.previewUrl = previewUrl();
    CoreApi::ApiV2::MessageDestinationInfo destination;
    destination.senderHash = loginHash("alice");
    destination.receivers = {loginHash("bob")};
    f.api->requestSendMessage(attributes, destination, false);
}

// The opaque of the upload's preview request, once it reached the connection; 0 when none did.
inline quint64 previewRequestOpaque(MessageSendReceiveFixture &f)
{
    if (!f.connection->waitForCall(QStringLiteral("sendGetPreviewForUrl")))
        return 0;
    return f.connection->lastCall(QStringLiteral("sendGetPreviewForUrl")).at(0).value<quint64>();
}

inline void answerPost(MessageSendReceiveFixture &f, qint64 senderMessageId, qint64 serverMessageId)
{
    emit f.client->callbackSendMessageResult(senderMessageId, CoreApi::MessageServiceRequestResult::Success,
                                             serverMessageId, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
}

inline QList<QByteArray> nonSecretPosts(MessageSendReceiveFixture &f, qint64 senderMessageId)
{
    QList<QByteArray> bodies;
    for (const QVariantList &call : f.client->callsNamed(QStringLiteral("sendNonSecretMessage"))) {
        if (call.at(0).toLongLong() == senderMessageId)
            bodies.append(call.at(2).toByteArray());
    }
    return bodies;
}

} // namespace deletions_test
