/*
 * Checks how an image URL becomes a picture or an error text, with responses that live on a loader
 * thread while their requests run on the GUI thread, which is also the test's thread. A fixture
 * builds fake services and repositories, a loader thread makes and deletes the responses, and the
 * tests compare size, radius, error and finishing thread. Since requests are posted to the GUI
 * thread, a test must let that thread turn, mostly through the QTRY macros, before an answer can
 * come. Several tests hold it still on purpose, to cancel, delete or answer at an exact step. The
 * last two tests cover the synchronous provider, which fetches its bytes from the GUI thread and
 * waits a limited time for them.
 */
#include "desktop_test_kit.h"
#include "entries/image_message_parts.h"
#include "fake_message_repository.h"
#include "interfaces/i_container_file_service.h"
#include "log_capture.h"
#include "qmlhost/async_image_provider.h"
#include "qmlhost/async_image_response.h"
#include "qmlhost/async_image_responses.h"
#include "qmlhost/image_provider.h"
#include "registry/registry.h"
#include "repositories/file_repository.h"
#include "scoped_client_root.h"
#include "services/contact_service.h"
#include "settings/client_features.h"
#include "silent_chat_service.h"
#include "test_pictures.h"
#include "test_registry.h"
#include "text_literal.h"
#include "utils/app_utils.h"

#include "core/utils/async_utils.h"

#include <QBuffer>
#include <QPainter>
#include <QQuickTextureFactory>
#include <QThread>
#include <QtTest>
#include <QUrlQuery>

#include <future>
#include <mutex>

namespace tst_async_image_provider {

QByteArray pngOf(const QSize &size, const QColor &color = Qt::green)
{
    return test_pictures::solidPng(size, color);
}

// The CRC-32 that PNG puts at the end of each chunk, computed bit by bit without a table. The
// register starts as all ones and is inverted at the end, so empty data gives 0.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // The low bit selects the polynomial without a branch: 0 - 1 wraps to 0xffffffff and keeps
        // it, 0 - 0 is 0 and drops it.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes a chunk in PNG's order: length, type, payload, checksum. The length counts the payload
// alone, while the checksum covers type and payload together. QDataStream writes integers
// big-endian by default, which is what PNG needs.
void appendPngChunk(QByteArray &bytes, const QByteArray &type, const QByteArray &payload)
{
    QDataStream out(&bytes, QIODevice::Append);
    out << quint32(payload.size());
    const QByteArray chunk = type + payload;
    // Raw, because the stream operator for QByteArray would put a length of its own in front of
    // the bytes.
    out.writeRawData(chunk.constData(), chunk.size());
    out << crc32Of(chunk);
}

// A valid PNG signature and header that claims side x side pixels, followed by a few bytes of
// picture data: what a sender can make in a hundred bytes.
QByteArray pngHeaderClaiming(quint32 side)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    // Width, height, bit depth 8, colour type 6 (RGBA), then compression, filter and interlace
    // methods 0. That is 4 + 4 + 5 = 13 bytes, the fixed length of this header.
    out << side << side << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(bytes, "IHDR", header);
    // Sixteen zero bytes are not a valid compressed stream, so the pixels could not be decoded in
    // any case. The picture comes to 8 + 25 + 28 = 61 bytes, whatever side it claims.
    appendPngChunk(bytes, "IDAT", QByteArray(16, '\0'));
    return bytes;
}

// A cached message entry of any type with the thumbnail and image parts a test gives it.
class PictureEntry : public MessageEntry, public ImageMessageParts
{
public:
    // The defaults describe an entry with no resized copy and no file. A test for the resized copy
    // must give both the path and the part.
    PictureEntry(Type type, qint64 id, QByteArray thumbnail, QString resizePath = {}, int resizePart = -1,
                 QString filePath = {})
        : MessageEntry(type, id)
        , thumbnail_(std::move(thumbnail))
        , resizePath_(std::move(resizePath))
        , resizePart_(resizePart)
        , filePath_(std::move(filePath))
    { }

    QByteArray thumbnail() const override { return thumbnail_; }
    QString resizePartPath() const override { return resizePath_; }
    int resizePart() override { return resizePart_; }
    QString getFilePath() override { return filePath_; }

private:
    QByteArray thumbnail_;
    QString resizePath_;
    int resizePart_;
    QString filePath_;
};

// The chat service answering one picture for every chat, on the GUI thread's next turn.
class PictureChatService : public SilentChatService
{
public:
    // The answer is invoked inside this call and carries the id it was asked with. The count lets
    // a test prove that a canceled response never got this far.
    void requestChatAvatar(qint64 chatId, QSize, Delegate<long long, const QByteArray &> answer) override
    {
        ++requests;
        answer(chatId, bytes);
    }

    // Twice as wide as high, so a square request shows that the picture is cut to fill the square
    // and not fitted into it.
    QByteArray bytes = pngOf({100, 50});
    int requests = 0;
};

// The export service: records the two in-memory exports and answers the id the test sets.
class RecordingExports : public IContainerFileService
{
public:
    bool isExportInProgress(qint64, int) override { return false; }
    void requestExportAndOpenFileFromContainer(qint64, qint64, const QString &) override { }
    void requestExportFileFromContainer(qint64, qint64, const QString &, const QString &, const QString &) override { }
    // The returned number identifies the export, and 0 means refused. Here it is the message id,
    // so a test answers a request by emitting a result signal with that same id.
    qint64 requestImageResizeFromContainer(qint64 messageId, qint64 chatId, const QString &path, int part) override
    {
        calls << QStringLiteral("resize %1 %2 %3 %4").arg(messageId).arg(chatId).arg(path).arg(part);
        return accept ? messageId : 0;
    }
    void cancelExportFileFromContainerRequest(qint64, int) override { }
    qint64 requestExportAndOpenFileFromContainerByPath(const QString &) override { return 0; }
    qint64 requestExportFileFromContainerByPath(const QString &, const QString &, const QString &, bool, bool) override
    {
        return 0;
    }
    void cancelExportFileFromContainerByPathRequest(qint64, int) override { }
    void cancelAllPendingRequests() override { }
    // Recorded under another word than the resize call, so a test can tell from the text alone
    // which of the two ways a response chose.
    qint64 requestMessageAttachmentData(qint64 messageId, qint64 chatId, const QString &path) override
    {
        calls << QStringLiteral("file %1 %2 %3").arg(messageId).arg(chatId).arg(path);
        return accept ? messageId : 0;
    }
    qint64 requestImportFile(const ImportSource &, const ImportDestination &, qint64, bool) override { return 0; }
    bool isImportInProgress(qint64) override { return false; }
    void cancelImportFileToContainerRequest(qint64, int) override { }

    QStringList calls;
    bool accept = true;
};

// The engine's image-loading thread: responses are made and finish there.
class LoaderThread
{
public:
    // The context object has to be moved from the thread it was made on, so the move stands here
    // and not in code running on the loader. Calls posted to the object then run in the loader's
    // event loop.
    LoaderThread()
    {
        thread_.setObjectName(QStringLiteral("loader"));
        thread_.start();
        context_.moveToThread(&thread_);
    }
    // Ends the event loop and waits for the thread before the members go, since destroying a
    // QThread that still runs aborts the program.
    ~LoaderThread()
    {
        thread_.quit();
        thread_.wait();
    }

    QThread *thread() { return &thread_; }

    // What the provider gives for the id, made on the loader thread, with the thread that it
    // finished on recorded.
    AsyncImageResponse *request(const QString &id, const QSize &size)
    {
        AsyncImageResponse *response = nullptr;
        // Creating and connecting share one blocking call. The loader thread is busy until both
        // are done, so a finish posted to it cannot slip in before the connection exists.
        invokeBlocking(&context_, [&] {
            response = static_cast<AsyncImageResponse *>(provider_.requestImageResponse(id, size));
            QObject::connect(
                response, &QQuickImageResponse::finished, response,
                [this, response] {
                    // With a direct connection this runs on whichever thread emits the signal, so
                    // the thread recorded is the true one. A queued connection would always report
                    // the response's own thread and hide an emission from elsewhere.
                    const std::lock_guard<std::mutex> locker(finishedLock_);
                    finishedOn_.insert(response, QThread::currentThread());
                },
                Qt::DirectConnection);
        });
        return response;
    }

    // Made on the loader thread, not started: the test starts it.
    template<typename Make> AsyncImageResponse *make(Make make)
    {
        // Also serves to run code on the loader thread and wait for it: the callable may return
        // null, as it does where a test starts a response or lets earlier posts go by.
        AsyncImageResponse *response = nullptr;
        invokeBlocking(&context_, [&] { response = make(); });
        return response;
    }

    bool finished(AsyncImageResponse *response)
    {
        const std::lock_guard<std::mutex> locker(finishedLock_);
        return finishedOn_.contains(response);
    }
    // Null for a response that has not finished, since the hash gives a default value for a
    // missing key.
    QThread *finishedOn(AsyncImageResponse *response)
    {
        const std::lock_guard<std::mutex> locker(finishedLock_);
        return finishedOn_.value(response);
    }

    // Deleted on the loader thread, as the engine does.
    void destroy(AsyncImageResponse *response)
    {
        // The response receives events on the loader thread, so deleting it from another could
        // race with one being delivered. The call blocks, so the response is gone when this
        // returns and the test must not touch it again.
        invokeBlocking(&context_, [response] { delete response; });
        // The next response may be made at the same address.
        const std::lock_guard<std::mutex> locker(finishedLock_);
        finishedOn_.remove(response);
    }

private:
    QThread thread_;
    // Has no work of its own: it is the address that blocking calls are sent to, and its thread
    // decides where they run.
    QObject context_;
    AsyncImageProvider provider_;
    // Written on the loader thread, read on the test's.
    std::mutex finishedLock_;
    QHash<AsyncImageResponse *, QThread *> finishedOn_;
};

// A response of its own kind that records where its request ran, and answers the bytes it was
// given (none: the test answers).
class ProbeResponse : public AsyncImageResponse
{
public:
    // The id is fixed at 1, and a test that answers by hand must pass the same id to
    // handleResult().
    explicit ProbeResponse(QByteArray bytes) : AsyncImageResponse(QStringLiteral("probe"), 1), bytes_(std::move(bytes))
    { }
    // Called here while bytes_ and this class's makeRequest() still exist. Requests run on the GUI
    // thread and deletion on the loader thread, and once the base destructor has begun, a virtual
    // call no longer reaches this class.
    ~ProbeResponse() override { retire(); }

    // Static, so it outlives the response, and also keeps its value from one response to the next:
    // a test clears it first. Atomic because the writer may be on another thread than the reader.
    static inline std::atomic<QThread *> requestThread {nullptr};

protected:
    void makeRequest() override
    {
        requestThread = QThread::currentThread();
        // With empty bytes nothing is posted and the request stays open until the test answers it.
        if (!bytes_.isEmpty())
            postResult(bytes_);
    }

private:
    QByteArray bytes_;
};

// Bits to be combined: Messages | Files is 6 and leaves out the client root, so the contact, chat
// and export services are absent together.
enum Environment { Services = 1, Messages = 2, Files = 4, All = 7 };

// The services of the root, the registered repositories and the fake core behind them.
class Fixture
{
public:
    // Contact ids stand for cases: 5 has a good picture, 6 empty bytes, 7 text, 8 a cut-off
    // picture and 9 a giant header. The call succeeds for each of them, so the failures seen in
    // the tests come from the bytes and not from the request.
    explicit Fixture(int environment)
    {
        FakeContactsManager::ContactRow picture;
        // The two avatars differ in size, so a test that asks for no size can see which one was
        // taken: it expects 120 x 120, the small one.
        picture.smallAvatar = {CoreApi::APIResult::Ok, pngOf({120, 120}, Qt::blue)};
        picture.bigAvatar = {CoreApi::APIResult::Ok, pngOf({512, 512}, Qt::blue)};
        kit.contactsManager()->setContact(5, picture);
        FakeContactsManager::ContactRow empty;
        empty.smallAvatar = {CoreApi::APIResult::Ok, {}};
        empty.bigAvatar = empty.smallAvatar;
        kit.contactsManager()->setContact(6, empty);
        FakeContactsManager::ContactRow garbage;
        garbage.smallAvatar = {CoreApi::APIResult::Ok, QByteArray("not a picture at all")};
        garbage.bigAvatar = garbage.smallAvatar;
        kit.contactsManager()->setContact(7, garbage);
        FakeContactsManager::ContactRow truncated;
        // Sixty bytes hold the 8-byte signature and the 25-byte header chunk, so the size is still
        // readable and it is the part after the header that is cut short.
        truncated.smallAvatar = {CoreApi::APIResult::Ok, pngOf({120, 120}).left(60)};
        truncated.bigAvatar = truncated.smallAvatar;
        kit.contactsManager()->setContact(8, truncated);
        FakeContactsManager::ContactRow huge;
        huge.smallAvatar = {CoreApi::APIResult::Ok, pngHeaderClaiming(40000)};
        huge.bigAvatar = huge.smallAvatar;
        kit.contactsManager()->setContact(9, huge);
        kit.filesManager()->setThumbnailOf(11, pngOf({60, 30}));

        auto contacts = kit.contactsManager();
        // Made in every environment, but the responses reach it through the root, so without the
        // Services bit it counts as unavailable.
        contactService = std::make_unique<ContactService>(
            [contacts] { return std::static_pointer_cast<CoreApi::ContactsGeneratedInterface>(contacts); }, &features);
        if (environment & Services) {
            // The sources are told apart by position, so the empty ones must stay to keep the
            // others in place. They refer to members of this fixture, which are declared before
            // the root and therefore outlive it.
            root = std::make_unique<ScopedClientRoot>(ClientRoot::Sources {[this] { return &chats; },
                                                                           {},
                                                                           {},
                                                                           [this] { return &exports; },
                                                                           {},
                                                                           {},
                                                                           [this] { return contactService.get(); }});
        }
        if (environment & Messages)
            messages = std::make_unique<RegisteredMessageRepository>();
        if (environment & Files)
            Registry::registerObject<IFileRepository>(new FileRepository(kit.apiRoot()));
    }

    ~Fixture()
    {
        // The registry is shared by the whole process, so a repository left there would be found
        // by the next fixture, even one built to have none. The call is also made where Files was
        // not set.
        Registry::unregisterObject<IFileRepository>();
        // Runs while the members are still alive, as the destructor body comes before their
        // destruction.
        kit.settle();
    }

    // Takes ownership of the entry. The environment must include Messages, otherwise there is no
    // repository to dereference.
    void addEntry(MessageEntry *entry) { (*messages)->addEntry(QSharedPointer<MessageEntry>(entry)); }

    FakeCoreKit kit;
    ClientFeatures features;
    std::unique_ptr<ContactService> contactService;
    PictureChatService chats;
    RecordingExports exports;
    std::unique_ptr<ScopedClientRoot> root;
    std::unique_ptr<RegisteredMessageRepository> messages;
    // Declared last, so it is destroyed first: the loader thread has stopped before the services
    // and repositories that its responses use go away.
    LoaderThread loader;
};

QImage imageOf(AsyncImageResponse *response)
{
    // The caller owns the factory. A failed response has none, and the result is then a null image
    // of size 0 x 0.
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image() : QImage();
}

} // namespace tst_async_image_provider

// The asynchronous provider's responses on a loader thread of their own, over the real contact
// service, chat service stand-in, file repository and the fake message repository: how a URL
// chooses the kind, size and radius, every error text, what a request asks, cancels and deletions
// at each step, where requests and decoding run; and the synchronous provider.
class TstAsyncImageProvider : public QObject
{
    Q_OBJECT

    using Fixture = tst_async_image_provider::Fixture;

private slots:
    // The expected radius is the URL's radius times requested width / URL width, cut to half the
    // requested size. The rows differ in what happens when one of these numbers is absent,
    // unreadable or out of range.
    void urlChoosesKindSizeAndRadius_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("radius");
        const QSize s80(80, 80);
        const QSize none(-1, -1);
        // 80 / 40 doubles the radius: 20 x 2 = 40, which is also the largest allowed for a side of
        // 80.
        QTest::newRow("20 at width 40 asked at 80: 40")
            << "contact?id=5&width=40&radius=20"_s << s80 << "ContactAsyncImageResponse"_s
            << "AsyncImageResponse_contact_5"_s << s80 << 40.0;
        QTest::newRow("width absent: unscaled") << "contact?id=5&radius=20"_s << s80 << "ContactAsyncImageResponse"_s
                                                << "AsyncImageResponse_contact_5"_s << s80 << 20.0;
        // An unreadable width leaves the factor at the requested 80: 20 x 80 = 1600, cut to 40.
        // The next row uses a radius small enough to show the factor without the cut: 0.25 x 80 =
        // 20.
        QTest::newRow("width not a number: times 80, cut to half")
            << "contact?unique=1&id=5&width=x&radius=20"_s << s80 << "ContactAsyncImageResponse"_s
            << "AsyncImageResponse_contact_5"_s << s80 << 40.0;
        QTest::newRow("width 0: as not a number")
            << "contact?id=5&width=0&radius=0.25"_s << s80 << "ContactAsyncImageResponse"_s
            << "AsyncImageResponse_contact_5"_s << s80 << 20.0;
        QTest::newRow("radius -5: none") << "contact?id=5&radius=-5"_s << s80 << "ContactAsyncImageResponse"_s
                                         << "AsyncImageResponse_contact_5"_s << s80 << 0.0;
        QTest::newRow("radius 1e9: half") << "contact?id=5&radius=1e9"_s << s80 << "ContactAsyncImageResponse"_s
                                          << "AsyncImageResponse_contact_5"_s << s80 << 40.0;
        // The requested width is -1 here, so scaling gives 20 x -1 / 40 = -0.5, and half of -1 is
        // the same number.
        QTest::newRow("no size: below 0")
            << "contact?id=5&width=40&radius=20"_s << none << "ContactAsyncImageResponse"_s
            << "AsyncImageResponse_contact_5"_s << none << -0.5;
        QTest::newRow("id not a number") << "contact?id=abc"_s << s80 << "ContactAsyncImageResponse"_s
                                         << "AsyncImageResponse_contact_0"_s << s80 << 0.0;
        // One more than the largest signed 64-bit number, so it does not parse and the id becomes
        // 0, like letters do.
        QTest::newRow("id 2^63") << "contact?id=9223372036854775808"_s << s80 << "ContactAsyncImageResponse"_s
                                 << "AsyncImageResponse_contact_0"_s << s80 << 0.0;
        // The message id wins over the chat id and selects the thumbnail class, but size and
        // radius are kept: 8 x 64 / 32 = 16. Under the thumbnail kind the same class drops both.
        QTest::newRow("chat with both ids: the card")
            << "chat?id=3&messageId=9&width=32&radius=8"_s << QSize(64, 64) << "AttachmentThumbnailResponse"_s
            << "AsyncImageResponse_thumbnail_9"_s << QSize(64, 64) << 16.0;
        QTest::newRow("chat") << "chat?id=3&radius=4"_s << QSize(64, 64) << "ChatAsyncImageResponse"_s
                              << "AsyncImageResponse_chat_3"_s << QSize(64, 64) << 4.0;
        QTest::newRow("thumbnail: never cut")
            << "thumbnail?id=7&width=10&radius=5"_s << s80 << "AttachmentThumbnailResponse"_s
            << "AsyncImageResponse_thumbnail_7"_s << none << 0.0;
        QTest::newRow("image message: not rounded") << "imageMessage?messageId=4&chatId=2&filePath=%2Fa.png&radius=9"_s
                                                    << QSize(100, 50) << "ImageMessageResponse"_s
                                                    << "AsyncImageResponse_imageMessage_4"_s << QSize(100, 50) << 0.0;
        QTest::newRow("file") << "file?id=11&width=48&radius=8"_s << QSize(96, 96) << "FileAsyncImageResponse"_s
                              << "AsyncImageResponse_file_11"_s << QSize(96, 96) << 16.0;
        // An unknown kind keeps its text in the object name but not its id: 0 is expected although
        // the URL says 5.
        QTest::newRow("kinds are case-sensitive") << "Contact?id=5"_s << s80 << "UnknownKindImageResponse"_s
                                                  << "AsyncImageResponse_Contact_0"_s << none << 0.0;
        QTest::newRow("no kind") << "?id=5"_s << s80 << "UnknownKindImageResponse"_s
                                 << "AsyncImageResponse__0"_s << none << 0.0;
    }

    void urlChoosesKindSizeAndRadius()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QString, className);
        QFETCH(QString, objectName);
        QFETCH(QSize, size);
        QFETCH(double, radius);
        // Created directly on the test's thread and never started by the test, so no fixture,
        // service or event loop is needed to see what the URL chose.
        std::unique_ptr<AsyncImageResponse> response(AsyncImageResponse::createResponse(id, requested));
        QCOMPARE(QString::fromLatin1(response->metaObject()->className()), className);
        QCOMPARE(response->objectName(), objectName);
        // For rows without a size it is enough that the size is invalid, so the exact negative
        // numbers are not pinned down.
        if (size.width() > 0)
            QCOMPARE(response->requestedSize(), size);
        else
            QVERIFY(!response->requestedSize().isValid());
        QCOMPARE(response->radius(), radius);
    }

    // Feeds the URLs that the helpers build back into the provider, so both sides must agree on
    // names and escaping. Removing scheme and authority leaves "/chat?messageId=9", and dropping
    // the first character leaves what the provider parses.
    void builtUrlsReachTheirKinds()
    {
        // What the engine hands the provider: the URL after "image://zorbel/".
        const auto idOf
            = [](const QUrl &url) { return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1); };
        const QUrl card = AppUtils::makeMiniBubbleAvatarUrl(9);
        QCOMPARE(card.toString(), "image://zorbel/chat?messageId=9"_s);
        std::unique_ptr<AsyncImageResponse> cardResponse(AsyncImageResponse::createResponse(idOf(card), QSize(40, 40)));
        QCOMPARE(cardResponse->objectName(), "AsyncImageResponse_thumbnail_9"_s);

        // Each odd character would damage a badly escaped query: & would start a new item, # would
        // end the query, + might turn into a space, and the literal %20 must come back as three
        // characters and not as a space.
        const QString path = "/chats/2/a b%20&c=d#e+\u00e9.png"_s;
        const QUrl image = AppUtils::makeImageMessageUrl(4, 2, path);
        QCOMPARE(image.scheme(), "image"_s);
        QCOMPARE(image.host(), "zorbel"_s);
        QCOMPARE(image.path(), "/imageMessage"_s);
        QUrlQuery items(image);
        // An unescaped & in the path would make "c=d" a fourth item.
        QCOMPARE(items.queryItems().size(), 3);
        QCOMPARE(items.queryItems().at(0).first, "messageId"_s);
        QCOMPARE(items.queryItems().at(1).first, "chatId"_s);
        QCOMPARE(items.queryItems().at(2).first, "filePath"_s);
        QCOMPARE(AppUtils::getUrlQueryItem(image, "filePath"_s), path);
        // Parsed again from the shortened text, because that and not the full URL is what a
        // response gets to read.
        const QUrl parsed(idOf(image));
        QCOMPARE(QUrlQuery(parsed).queryItemValue("filePath"_s, QUrl::FullyDecoded), path);
        std::unique_ptr<AsyncImageResponse> imageResponse(
            AsyncImageResponse::createResponse(idOf(image), QSize(40, 40)));
        auto *message = qobject_cast<ImageMessageResponse *>(imageResponse.get());
        QVERIFY(message);
        QCOMPARE(message->messageId(), 4);
        QCOMPARE(message->chatId(), 2);

        // The avatar as the Avatar item asks for it, with its width and radius added.
        QUrl avatar = AppUtils::makeAvatarUrl("contact"_s, 5);
        // Adding items must leave the id readable. The radius then scales with the request: 24 x
        // 96 / 48 = 48, just the half of 96 that is allowed.
        avatar = AppUtils::addUrlQueryItem(AppUtils::addUrlQueryItem(avatar, "width"_s, "48"_s), "radius"_s, "24"_s);
        std::unique_ptr<AsyncImageResponse> avatarResponse(
            AsyncImageResponse::createResponse(idOf(avatar), QSize(96, 96)));
        QCOMPARE(avatarResponse->objectName(), "AsyncImageResponse_contact_5"_s);
        QCOMPARE(avatarResponse->radius(), 48.0);
    }

    // Each row removes one precondition, by its URL, its environment or its data, and leaves the
    // others that come before it in place. That fixes the order of the checks as well as the
    // texts.
    void eachFailureHasItsText_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("environment");
        QTest::addColumn<QString>("error");
        using namespace tst_async_image_provider;
        QTest::newRow("id 0") << "contact?id=0"_s << int(All)
                              << "AsyncImageResponse_contact_0: failed to make request for invalid id"_s;
        QTest::newRow("no id") << "file?width=4"_s << int(All)
                               << "AsyncImageResponse_file_0: failed to make request for invalid id"_s;
        // This kind needs both ids. The name in the text is built from the message id, so it looks
        // complete although the chat id is the one that is absent.
        QTest::newRow("no chat id") << "imageMessage?messageId=4"_s << int(All)
                                    << "AsyncImageResponse_imageMessage_4: failed to make request for invalid id"_s;
        QTest::newRow("no contact service") << "contact?id=5"_s << int(Messages | Files)
                                            << "AsyncImageResponse_contact_5: contact service is unavailable now"_s;
        QTest::newRow("no chat service") << "chat?id=3"_s << int(Messages | Files)
                                         << "AsyncImageResponse_chat_3: chat service is not available"_s;
        QTest::newRow("no file repository") << "file?id=11"_s << int(Services | Messages)
                                            << "AsyncImageResponse_file_11: file repository is not available"_s;
        QTest::newRow("no message repository")
            << "thumbnail?id=7"_s << int(Services | Files)
            << "AsyncImageResponse_thumbnail_7: message repository is not available"_s;
        // Message 4 is not cached either, yet the service is what the text complains about, so the
        // service is looked up before the message.
        QTest::newRow("no export service")
            << "imageMessage?messageId=4&chatId=2"_s << int(Messages | Files)
            << "AsyncImageResponse_imageMessage_4: container file service is not available"_s;
        QTest::newRow("image message gone") << "imageMessage?messageId=40&chatId=2"_s << int(All)
                                            << "AsyncImageResponse_imageMessage_40: message with id 40 is not found"_s;
        QTest::newRow("image message that is text")
            << "imageMessage?messageId=41&chatId=2"_s << int(All)
            << "AsyncImageResponse_imageMessage_41: message with id 41 is not an image"_s;
        // Entry 42 is an image with a file path and no resized copy, so the response gets as far
        // as asking for the file and is answered 0.
        QTest::newRow("export refused")
            << "imageMessage?messageId=42&chatId=2"_s << int(All)
            << "AsyncImageResponse_imageMessage_42: Unable to get attachment data (invalid request)"_s;
        QTest::newRow("no avatar: empty bytes")
            << "contact?id=6"_s << int(All) << "AsyncImageResponse_contact_6: failed to load image from data"_s;
        QTest::newRow("not a picture") << "contact?id=7"_s << int(All)
                                       << "AsyncImageResponse_contact_7: failed to load image from data"_s;
        QTest::newRow("truncated") << "contact?id=8"_s << int(All)
                                   << "AsyncImageResponse_contact_8: failed to load image from data"_s;
        // The claimed size is 1.6 billion pixels, about 6.4 GB at four bytes each. Its data is
        // undecodable too, so this text shows that the size is judged before the pixels.
        QTest::newRow("header of 40000 x 40000")
            << "contact?id=9"_s << int(All) << "AsyncImageResponse_contact_9: image is too large"_s;
        QTest::newRow("unknown kind") << "avatar?id=5"_s << int(All)
                                      << "AsyncImageResponse_avatar_0: unknown image kind"_s;
    }

    void eachFailureHasItsText()
    {
        QFETCH(QString, id);
        QFETCH(int, environment);
        QFETCH(QString, error);
        using namespace tst_async_image_provider;
        Fixture fixture(environment);
        // Rows without a message repository have nowhere to put the entries and do not need them.
        if (fixture.messages) {
            fixture.addEntry(new PictureEntry(MessageEntry::Text, 41, {}));
            fixture.addEntry(new PictureEntry(MessageEntry::Image, 42, {}, {}, -1, QStringLiteral("/chat/a.png")));
        }
        // Refuses exports for every row, but the row with message 42 is the one that reaches an
        // export call.
        fixture.exports.accept = false;
        // Switches the category on and starts capturing before the request, so that the line
        // written on failure is not missed.
        LogCapture log(QStringLiteral("app.asyncImageProvider.debug=true"));
        AsyncImageResponse *response = fixture.loader.request(id, QSize(80, 80));
        // Waiting this way keeps the GUI thread's events turning. The request is posted to that
        // thread, so a plain blocking wait would hold up the very thing it waits for.
        QTRY_VERIFY(fixture.loader.finished(response));
        QCOMPARE(response->errorString(), error);
        QVERIFY(!response->textureFactory());
        QVERIFY2(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("error: \"%1\"").arg(error)),
                 qPrintable(log.lines.join(QLatin1Char('\n'))));
        fixture.loader.destroy(response);
    }

    // Sources have other shapes than the requests, so the expected size tells a picture cut to the
    // request from one left whole: chat 100 x 50 becomes 32 x 32, while the thumbnail stays 30 x
    // 20 and ignores the 64 x 64 asked for.
    void picturesOfEachKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("contact, cut and rounded")
            << "contact?id=5&width=40&radius=20"_s << QSize(80, 80) << QSize(80, 80) << true;
        QTest::newRow("contact, no radius") << "contact?id=5"_s << QSize(80, 80) << QSize(80, 80) << false;
        QTest::newRow("contact at its own size") << "contact?id=5"_s << QSize(-1, -1) << QSize(120, 120) << false;
        QTest::newRow("chat") << "chat?id=3&width=32&radius=16"_s << QSize(32, 32) << QSize(32, 32) << true;
        QTest::newRow("invitation card from the cached entry")
            << "chat?id=3&messageId=9&radius=30"_s << QSize(64, 64) << QSize(64, 64) << true;
        QTest::newRow("thumbnail whole") << "thumbnail?id=9&width=8&radius=8"_s << QSize(64, 64) << QSize(30, 20)
                                         << false;
        QTest::newRow("file") << "file?id=11&width=48&radius=24"_s << QSize(48, 48) << QSize(48, 48) << true;
    }

    void picturesOfEachKind()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        QFETCH(bool, rounded);
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        // One cached entry serves both the card and the plain thumbnail row, which differ in how
        // they treat size and radius.
        fixture.addEntry(new PictureEntry(MessageEntry::MiniBubble, 9, pngOf({30, 20})));
        AsyncImageResponse *response = fixture.loader.request(id, requested);
        QTRY_VERIFY(fixture.loader.finished(response));
        QCOMPARE(response->errorString(), QString());
        const QImage image = tst_async_image_provider::imageOf(response);
        QCOMPARE(image.size(), size);
        // The corner pixel is fully transparent exactly when the picture is rounded. At size 32
        // and radius 16 its middle lies about 21.9 from the centre of the corner circle, well
        // outside, so smoothing of the edge does not touch it.
        QCOMPARE(qAlpha(image.pixel(0, 0)) == 0, rounded);
        QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255);
        fixture.loader.destroy(response);
    }

    void thumbnailNotCachedAsksTheRepository()
    {
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        // Cached, but without bytes: asked for as well.
        fixture.addEntry(new PictureEntry(MessageEntry::Attachment, 12, {}));
        AsyncImageResponse *uncached = fixture.loader.request(QStringLiteral("thumbnail?id=13"), QSize(80, 80));
        AsyncImageResponse *empty = fixture.loader.request(QStringLiteral("thumbnail?id=12"), QSize(80, 80));
        // Both requests are posted to the GUI thread and run in the order they were made, so 13 is
        // expected before 12. The fake keeps each callback, and the test decides when to answer.
        QTRY_COMPARE((*fixture.messages)->thumbnailRequests.size(), 2);
        QCOMPARE((*fixture.messages)->thumbnailRequests.at(0).first, 13);
        QCOMPARE((*fixture.messages)->thumbnailRequests.at(1).first, 12);
        QVERIFY(!fixture.loader.finished(uncached));
        (*fixture.messages)->thumbnailRequests.at(0).second(13, pngOf({25, 15}));
        (*fixture.messages)->thumbnailRequests.at(1).second(12, QByteArray());
        QTRY_VERIFY(fixture.loader.finished(uncached) && fixture.loader.finished(empty));
        QCOMPARE(tst_async_image_provider::imageOf(uncached).size(), QSize(25, 15));
        // An empty answer ends the response with the usual text for undecodable bytes. It does not
        // lead to another request.
        QCOMPARE(empty->errorString(),
                 QStringLiteral("AsyncImageResponse_thumbnail_12: failed to load image from data"));
        fixture.loader.destroy(uncached);
        fixture.loader.destroy(empty);
    }

    // The recorded call holds message id, chat id and path, and for a resize also the part. An
    // empty resize path means there is no ready copy, and the entry's own file is asked for.
    void imageMessageExportsItsPicture_data()
    {
        QTest::addColumn<QString>("resizePath");
        QTest::addColumn<QString>("call");
        QTest::newRow("the ready resized copy") << "/chat/resized/a.png"_s
                                                << "resize 4 2 /chat/resized/a.png 1"_s;
        QTest::newRow("else the file") << ""_s
                                       << "file 4 2 /chat/a b&c.png"_s;
    }

    void imageMessageExportsItsPicture()
    {
        QFETCH(QString, resizePath);
        QFETCH(QString, call);
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        // The URL below carries no file path, so the path in the recorded call can come from this
        // entry alone.
        fixture.addEntry(
            new PictureEntry(MessageEntry::Image, 4, {}, resizePath, 1, QStringLiteral("/chat/a b&c.png")));
        AsyncImageResponse *response
            = fixture.loader.request(QStringLiteral("imageMessage?messageId=4&chatId=2"), QSize(100, 50));
        // The answer signals must not be emitted before the request is recorded, as a response
        // that has not asked yet would miss them.
        QTRY_COMPARE(fixture.exports.calls, QStringList {call});
        // Another export's answers are not this response's.
        emit fixture.exports.exportBinaryResult(5, pngOf({10, 10}));
        // Export signals reach every listener, so a response must compare the id. If it took 5 or
        // 6 as its own, it would finish with a 10 x 10 source or an error and not with the picture
        // for 4.
        emit fixture.exports.exportError(6, 2);
        emit fixture.exports.exportBinaryResult(4, pngOf({400, 100}));
        QTRY_VERIFY(fixture.loader.finished(response));
        QCOMPARE(response->errorString(), QString());
        QCOMPARE(tst_async_image_provider::imageOf(response).size(), QSize(100, 50));
        fixture.loader.destroy(response);

        // A second response for the same message asks the export service again: the count rises to
        // 2, so the first result was not reused.
        AsyncImageResponse *failing
            = fixture.loader.request(QStringLiteral("imageMessage?messageId=4&chatId=2"), QSize(100, 50));
        QTRY_COMPARE(fixture.exports.calls.size(), 2);
        emit fixture.exports.exportError(4, 2);
        QTRY_VERIFY(fixture.loader.finished(failing));
        QCOMPARE(failing->errorString(),
                 QStringLiteral("AsyncImageResponse_imageMessage_4: Unable to get attachment data (export error)"));
        fixture.loader.destroy(failing);
    }

    void cancelBeforeTheRequestAsksNothing()
    {
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        // The GUI thread does not turn between the request and the cancel.
        AsyncImageResponse *thumbnail = fixture.loader.request(QStringLiteral("thumbnail?id=13"), QSize(80, 80));
        AsyncImageResponse *chat = fixture.loader.request(QStringLiteral("chat?id=3"), QSize(80, 80));
        // Making a response blocks the test's thread, which is the GUI thread, so both posted
        // requests are still waiting in its queue when cancel() is called here.
        thumbnail->cancel();
        chat->cancel();
        // A canceled response must still finish, because the engine waits for that signal before
        // it lets the response go.
        QTRY_VERIFY(fixture.loader.finished(thumbnail) && fixture.loader.finished(chat));
        QCOMPARE(thumbnail->errorString(),
                 QStringLiteral("AsyncImageResponse_thumbnail_13: request has been canceled"));
        QCOMPARE(chat->errorString(), QStringLiteral("AsyncImageResponse_chat_3: request has been canceled"));
        // The requests had their turn while the test waited, so an empty list means they saw the
        // cancellation and asked nothing.
        QVERIFY((*fixture.messages)->thumbnailRequests.isEmpty());
        QCOMPARE(fixture.chats.requests, 0);
        fixture.loader.destroy(thumbnail);
        fixture.loader.destroy(chat);
    }

    void cancelDuringTheRequestEndsCanceled()
    {
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        AsyncImageResponse *response = fixture.loader.request(QStringLiteral("thumbnail?id=13"), QSize(80, 80));
        QTRY_COMPARE((*fixture.messages)->thumbnailRequests.size(), 1);
        // Comes after the repository was asked and before it answers. The good picture delivered
        // next must not replace the cancellation, so the error stays and there is no texture.
        response->cancel();
        (*fixture.messages)->thumbnailRequests.first().second(13, pngOf({10, 10}));
        QTRY_VERIFY(fixture.loader.finished(response));
        QCOMPARE(response->errorString(), QStringLiteral("AsyncImageResponse_thumbnail_13: request has been canceled"));
        QVERIFY(!response->textureFactory());
        fixture.loader.destroy(response);
    }

    void deletedResponsesAreLeftAlone()
    {
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        // Deleted before its request ran: the request is never made.
        AsyncImageResponse *early = fixture.loader.request(QStringLiteral("thumbnail?id=13"), QSize(80, 80));
        fixture.loader.destroy(early);
        // Deleted before its answer: the answer is dropped.
        AsyncImageResponse *late = fixture.loader.request(QStringLiteral("thumbnail?id=14"), QSize(80, 80));
        // The post for 13 is older than the one for 14, so once 14 has been asked for, 13 has had
        // its turn. One request in the list, with id 14, proves that the deleted response asked
        // nothing.
        QTRY_COMPARE((*fixture.messages)->thumbnailRequests.size(), 1);
        QCOMPARE((*fixture.messages)->thumbnailRequests.first().first, 14);
        fixture.loader.destroy(late);
        (*fixture.messages)->thumbnailRequests.first().second(14, pngOf({10, 10}));
        // Both posts have had their turn on each thread.
        QCoreApplication::processEvents();
        // Does nothing but wait: calls posted to the loader thread earlier are handled before this
        // one, so a late delivery to the deleted response would have happened by now.
        fixture.loader.make([] { return nullptr; });
        QCOMPARE((*fixture.messages)->thumbnailRequests.size(), 1);
    }

    void requestsRunOnTheGuiThreadAndDecodingOffIt()
    {
        using namespace tst_async_image_provider;
        Fixture fixture(All);
        ProbeResponse::requestThread = nullptr;
        // Made without starting it, so that the connection below exists before the request can
        // run.
        AsyncImageResponse *probe = fixture.loader.make([] { return new ProbeResponse(pngOf({8, 8})); });
        std::atomic<QThread *> finishedOn {nullptr};
        connect(
            probe, &QQuickImageResponse::finished, probe, [&finishedOn] { finishedOn = QThread::currentThread(); },
            Qt::DirectConnection);
        // Started on the loader thread, as the engine's responses are, so that the expected GUI
        // thread is not simply the thread that called start().
        fixture.loader.make([probe] {
            probe->start();
            return nullptr;
        });
        QTRY_VERIFY(finishedOn.load() != nullptr);
        QCOMPARE(ProbeResponse::requestThread.load(), QCoreApplication::instance()->thread());
        QCOMPARE(finishedOn.load(), fixture.loader.thread());
        QCOMPARE(tst_async_image_provider::imageOf(probe).size(), QSize(8, 8));
        fixture.loader.destroy(probe);

        // An answer that comes while the GUI thread turns no event at all is still decoded and
        // finished: none of it needs the GUI thread.
        AsyncImageResponse *unanswered = fixture.loader.make([] { return new ProbeResponse({}); });
        std::atomic<QThread *> answeredOn {nullptr};
        connect(
            unanswered, &QQuickImageResponse::finished, unanswered,
            [&answeredOn] { answeredOn = QThread::currentThread(); }, Qt::DirectConnection);
        // Queued to the loader thread, where the response lives. The 1 is the id that the probe
        // class gives itself.
        zorbel::invokeMethod(
            unanswered,
            [unanswered] {
                unanswered->handleResult(1, pngOf({16, 16}));
            },
            Qt::QueuedConnection);
        // The loop handles no events, unlike the QTRY macros, so any step that needed the GUI
        // thread would never run. The deadline turns that into a failed comparison after ten
        // seconds and not a hang.
        QDeadlineTimer deadline(10000);
        while (answeredOn.load() == nullptr && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(answeredOn.load(), fixture.loader.thread());
        QCOMPARE(tst_async_image_provider::imageOf(unanswered).size(), QSize(16, 16));
        fixture.loader.destroy(unanswered);

        // The real kinds too: the contact's avatar finishes where the response lives.
        AsyncImageResponse *contact = fixture.loader.request(QStringLiteral("contact?id=5"), QSize(64, 64));
        QTRY_VERIFY(fixture.loader.finished(contact));
        QCOMPARE(fixture.loader.finishedOn(contact), fixture.loader.thread());
        fixture.loader.destroy(contact);
    }

    // The size column is what the provider reports through its pointer. 3 x 3 is the value the
    // test puts there beforehand, so these rows expect it not to be written at all; 0 x 0 means it
    // was written for a null image.
    void synchronousThumbnails_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::newRow("own size for (-1, -1)") << "thumbnail?id=7"_s << QSize(-1, -1) << QSize(30, 20);
        // The shape is kept: 30 x 20 has to be halved to fit a width of 15, which gives 15 x 10
        // and not a square.
        QTest::newRow("fitted into the size") << "thumbnail?id=7"_s << QSize(15, 15) << QSize(15, 10);
        QTest::newRow("0 x 0: own size") << "thumbnail?id=7"_s << QSize(0, 0) << QSize(30, 20);
        QTest::newRow("no cached thumbnail") << "thumbnail?id=8"_s << QSize(-1, -1) << QSize(0, 0);
        QTest::newRow("not cached") << "thumbnail?id=99"_s << QSize(-1, -1) << QSize(0, 0);
        QTest::newRow("bytes that are no picture") << "thumbnail?id=10"_s << QSize(-1, -1) << QSize(0, 0);
        QTest::newRow("another kind") << "contact?id=7"_s << QSize(-1, -1) << QSize(0, 0);
        QTest::newRow("id 0: size untouched") << "thumbnail?id=0"_s << QSize(-1, -1) << QSize(3, 3);
        QTest::newRow("no id: size untouched") << "thumbnail"_s << QSize(-1, -1) << QSize(3, 3);
    }

    void synchronousThumbnails()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        using namespace tst_async_image_provider;
        Fixture fixture(Messages);
        fixture.addEntry(new PictureEntry(MessageEntry::Attachment, 7, pngOf({30, 20})));
        fixture.addEntry(new PictureEntry(MessageEntry::Attachment, 8, {}));
        fixture.addEntry(new PictureEntry(MessageEntry::Attachment, 10, QByteArray("garbage")));
        ImageProvider provider;
        // From the loader thread, as the engine asks: the bytes come from the GUI thread.
        QSize reported(3, 3);
        // A launch policy of async forces a separate thread. A deferred call would run inside
        // get() on the GUI thread and would not test the crossing between threads.
        std::future<QImage> asked
            = std::async(std::launch::async, [&] { return provider.requestImage(id, &reported, requested); });
        // Polls without waiting, so the GUI thread turns in between and can hand over the bytes.
        // Calling get() straight away would block it until the provider gave up.
        QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        // In the rows marked 3 x 3 the number is not a picture size, so the image itself is
        // expected to be null.
        QCOMPARE(asked.get().size(), size.width() == 3 ? QSize(0, 0) : size);
        QCOMPARE(reported, size);
        // On the GUI thread itself (a synchronous Image) the cache is read at once.
        QSize direct(3, 3);
        // A provider that posted to the GUI thread and waited would block itself here, so this
        // call must take the direct way and still give the same result.
        QCOMPARE(provider.requestImage(id, &direct, requested).size(), size.width() == 3 ? QSize(0, 0) : size);
        QCOMPARE(direct, size);
    }

    void synchronousProviderStopsWaitingForABusyGuiThread()
    {
        using namespace tst_async_image_provider;
        Fixture fixture(Messages);
        fixture.addEntry(new PictureEntry(MessageEntry::Attachment, 7, pngOf({30, 20})));
        ImageProvider provider;
        QElapsedTimer timer;
        timer.start();
        std::future<QImage> asked = std::async(std::launch::async, [&provider] {
            return provider.requestImage(QStringLiteral("thumbnail?id=7"), nullptr, QSize(-1, -1));
        });
        // The GUI thread does not turn while it waits: the provider gives up.
        QVERIFY(asked.get().isNull());
        // Proves that the null image came from waiting and not from an early refusal. The 5 ms
        // allow for a wait that ends slightly early by this clock.
        QVERIFY(timer.elapsed() >= ImageProvider::kGuiWaitMs - 5);
        // The call that the provider stopped waiting for may still be queued here. It gets its
        // turn while the fixture, the provider and the repository exist, and not in a later test.
        QCoreApplication::processEvents();
    }
};

ZORBEL_TEST(TstAsyncImageProvider)
#include "tst_async_image_provider.moc"
