#pragma once

// The send and receive service as the chat-state tests drive it: with an error-reports fake, and
// made anew over the same container to show what its rows keep across a restart.
//
//   ChatStateFixture f;            the component made with `reports` (not initialized)
//   f.restart()                    de-initializes it, reopens the container, makes a new component
//                                  over the new storages and initializes it
//   f.rows(tag)                    the stored rows of a tag, oldest first
//   f.calls(name, count)           the connection's calls of that name, once `count` have come
//   f.flush()                      true once every request made so far has reached the connection
//   f.downloads()                  the download items stored as rows, oldest first
//   chatStateData(name)            a file that data/make_modified_chats_fixture.py writes

#include "fake_errors_reports_api.h"
#include "message_send_receive_fixture.h"

#include "core/storages/local_cached_requests_storage_interface.h"

#include <QFile>
#include <QTest>

inline QByteArray chatStateData(const char *name)
{
    QFile file(QStringLiteral(ZORBEL_SOURCE_DIR "/tests/send_receive/data/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s: run tests/send_receive/data/make_modified_chats_fixture.py", name);
    return file.readAll();
}

class ChatStateFixture : public MessageSendReceiveFixture
{
public:
    using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;

    explicit ChatStateFixture(const Options &options = Options())
        : MessageSendReceiveFixture(options), reports(std::make_shared<FakeErrorsReportsApi>())
    {
        make();
    }

    bool restart()
    {
        api->deinitialize();
        api.reset();
        if (!storages.reopen())
            return false;
        make();
        return initialize();
    }

    QList<CachedRequest> rows(Tag tag) const { return storages.cachedRequests->getRequestsByTag(tag); }

    QList<QVariantList> calls(const QString &name, int count = 1) const
    {
        connection->waitForCall(name, count, 5000);
        return connection->callsNamed(name);
    }

    // Queues a marker request behind everything the component has sent so far and waits for it:
    // a call still missing then was never made.
    bool flush()
    {
        const QString marker = QStringLiteral("getChatUnreadMessageCount");
        const int count = connection->callCount(marker) + 1;
        api->getChatUnreadMessageCount(kMarkerChatId);
        return connection->waitForCall(marker, count, 5000);
    }

    static constexpr qint64 kMarkerChatId = 999999;

    QList<std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>> downloads() const
    {
        QList<std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>> items;
        for (const auto &row : rows(Tag::PendingDownload))
            items.append(CoreApi::ApiV2::FileForDeviceExInternal2::fromByteArray(row.id, row.request));
        return items;
    }

    std::shared_ptr<FakeErrorsReportsApi> reports;

private:
    void make()
    {
        api = std::make_shared<CoreApi::ApiV2::MessageSendReceiveHttpApi>(
            nullptr, threads->thread(CoreThreadPool::CryptoServiceThread),
            threads->thread(CoreThreadPool::MessageServiceClientThread),
            std::make_shared<FakeMessagesPlatform>(applicationDirectory()), account, connection,
            storages.cachedRequests, storages.cachedCertificates, nullptr, serviceInfo, dispatcher, client,
            QHash<QByteArray, QByteArray>(), reports, settings);
    }
};
