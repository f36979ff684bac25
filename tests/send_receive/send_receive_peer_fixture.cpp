/*
 * Runs the send and receive service with its message service client against two peers, a frontend
 * and a message service, both driven by JSON commands. start() brings up the threads and peers,
 * prepare() builds fresh storages, settings, account, client and api over them, and signIn()
 * pushes the service's endpoint and waits until the api is ready and online. close() takes down
 * what prepare() built, stop() what start() did, in that order. encrypt() and decrypt() play the
 * other party: each works in a container and directory of its own and shares only the crypto
 * thread with the api.
 */
#include "send_receive_peer_fixture.h"

#include "container_files.h"
#include "fake_errors_reports_api.h"

#include "core/api/messages/message_decryptor_task.h"
#include "core/api/messages/message_encryptor_task.h"
#include "core/api/messages/messagesendreceiveapiv3_timings.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/utils/make_shared_delete_later.h"
#include "serialization/qdatastream_serializer.h"
#include "serialization/serialized_data.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using zorbel::test::TestMessageService;

namespace {

const QByteArray kAccessToken = QByteArrayLiteral("peer-token");
// A path inside the sender's container, not on the disk: encrypt() stores the content there and
// the encryptor task reads it from there.
const QString kContentPath = QStringLiteral("/outgoing/content.bin");
// A megabyte through the crypto thread of a loaded machine.
constexpr int kCryptoWaitMs = 30000;

// The op name is inserted last, so it replaces a field called "op" if the caller passed one.
QJsonObject op(const char *name, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("op"), QLatin1String(name));
    return fields;
}

// Replaces what the file held; a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both read as empty bytes, which encrypt() relies on for blocks
// that were not written.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SendReceivePeerFixture::SendReceivePeerFixture() = default;

// close() goes first because the api and client work on threads of the pool that stop() dismisses.
SendReceivePeerFixture::~SendReceivePeerFixture()
{
    close();
    stop();
}

// A failure leaves running what had already started; stop() is still what ends it.
bool SendReceivePeerFixture::start()
{
    threads = std::make_unique<CoreThreadPool>();
    if (!frontend.start())
        return false;
    if (!service.start()) {
        qWarning("%s", qPrintable(service.errorText()));
        return false;
    }
    return true;
}

// After this threads is null, so prepare() refuses to run until the next start(). The check covers
// a fixture that was never started.
void SendReceivePeerFixture::stop()
{
    frontend.stop();
    if (threads)
        threads->dismissThreads();
    threads.reset();
}

// Lower-cased before hashing, so "Me" and "me" are the same user.
QByteArray SendReceivePeerFixture::loginHash(const QString &login)
{
    return QCryptographicHash::hash(login.toLower().toUtf8(), QCryptographicHash::Sha256);
}

// With a device id of 0 the field is left out of the command and the choice is the peer's. The id
// is sent in decimal but read back as hex: 0xb0b01 goes out as "723713" and is expected back as
// "b0b01", with or without leading zeros. If the peer answers nothing, the device comes back with
// its fields unfilled, which callers detect with isValid().
PeerDevice SendReceivePeerFixture::addDevice(const QString &login, quint64 deviceId)
{
    QJsonObject command = op("device_certificate", {{QStringLiteral("login"), login}});
    if (deviceId != 0)
        command.insert(QStringLiteral("device_id"), QString::number(deviceId));
    const QJsonObject made = frontend.send(command);
    PeerDevice device;
    if (made.isEmpty())
        return device;
    device.userHash = QByteArray::fromHex(made.value(QStringLiteral("user_hash")).toString().toLatin1());
    device.deviceId = made.value(QStringLiteral("device_id")).toString().toULongLong(nullptr, 16);
    device.certificatePem = made.value(QStringLiteral("certificate_pem")).toString().toLatin1();
    device.keyPem = made.value(QStringLiteral("key_pem")).toString().toLatin1();
    // Read the way the decryptor's key table is keyed, not taken from the peer's word.
    if (SharedX509 certificate = makeSharedX509(device.certificatePem))
        device.subjectKeyId = getX509SubjectKeyId(certificate.get());
    return device;
}

// Needs start() first. Returns false at the first step that fails, leaving the later members
// unmade; close() copes with that. The order matters: the device comes before the account that
// carries its certificate and key, the container before the settings kept over its database, and
// the client before the api that is given it.
bool SendReceivePeerFixture::prepare(quint64 serial)
{
    if (!threads || !frontend.prepare(serial))
        return false;
    if (!service.reset())
        return false;
    service.discardEvents();
    if (service.enableMessages().isEmpty())
        return false;
    // The login hands the message service's access token to the connection, as the real
    // frontend does.
    if (frontend.send(op("login", {{QStringLiteral("token"), QString::fromLatin1(kAccessToken.toHex())}})).isEmpty())
        return false;
    me = addDevice(QStringLiteral("me"));
    if (!me.isValid())
        return false;

    application_ = std::make_unique<QTemporaryDir>();
    storages = std::make_unique<AccountStoragesFixture>();
    container = std::make_unique<ContainerDatabaseFixture>();
    if (!container->isOpen())
        return false;
    settings = std::make_shared<zorbel::settings::Settings>(
        nullptr, application_->filePath(QStringLiteral("settings.json")), container->database());
    settings->initialize();
    // Short retry pauses are in the settings before the api is made, so none of its retries can
    // start out with other values.
    settings->setValue(QLatin1String(MessageSendReceiveTimings::kRetryBaseKey), kRetryMs);
    settings->setValue(QLatin1String(MessageSendReceiveTimings::kRetryJitterKey), kRetryMs);

    account = std::make_shared<FakeMessagesAccountModel>();
    // The certificate, private key and subject key id all come from the one device me, so what is
    // encrypted for that certificate can be opened with the key listed under its id.
    account->ownCertificate = me.certificatePem;
    KeyPair pair;
    pair.privateKey = me.keyPem;
    pair.certificate = me.certificatePem;
    pair.subjectKeyId = me.subjectKeyId;
    account->keyPairs = {pair};
    dispatcher = std::make_shared<StateDispatcher>(nullptr);
    dispatcher->initialize();
    // Offline until signIn() has pushed the endpoint; the api is initialized here but not yet told
    // to go online.
    dispatcher->setOnlineState(false);
    serviceInfo = std::make_shared<FakeServiceInfoApi>();
    reports = std::make_shared<FakeErrorsReportsApi>();

    const auto clientThread = threads->thread(CoreThreadPool::MessageServiceClientThread);
    client = make_shared_delete_later<MessageServiceClient>(clientThread, reports, QStringLiteral("client"));
    if (!client->initialize())
        return false;
    // The connection is the frontend's own, so certificate requests go to the peer, while the
    // account, platform, service info and reports are fakes.
    api = std::make_shared<MessageSendReceiveHttpApi>(
        nullptr, threads->thread(CoreThreadPool::CryptoServiceThread), clientThread,
        std::make_shared<FakeMessagesPlatform>(application_->path()), account, frontend.connection,
        storages->cachedRequests, storages->cachedCertificates, container->container(), serviceInfo, dispatcher, client,
        QHash<QByteArray, QByteArray>(), reports, settings);
    return api->initialize();
}

// Reads the base URL at each call, so the service must be running by then.
QJsonObject SendReceivePeerFixture::endpointNotification()
{
    // The endpoint comes as the frontend sends it, in the client settings of the contour.
    const QJsonArray setting {QStringLiteral("smapi.endpoint"), QString::fromLatin1(service.baseUrl())};
    // The explicit QJsonValue keeps the name and value pair as one element, giving
    // [["smapi.endpoint", url]]. With plain braces around a QJsonArray some compilers choose the
    // copy constructor, and the list would shrink to ["smapi.endpoint", url].
    const QJsonObject contour {{QStringLiteral("contour"), 0},
                               {QStringLiteral("settings"), QJsonArray {QJsonValue(setting)}},
                               {QStringLiteral("hash"), 1}};
    return {{QStringLiteral("contour_info"), contour}};
}

// Needs a successful prepare(); without an api it returns false at once.
bool SendReceivePeerFixture::signIn()
{
    if (!api || !frontend.signIn())
        return false;
    const QJsonObject pushed
        = frontend.send(op("notify", {{QStringLiteral("notifications"), QJsonArray {endpointNotification()}}}));
    if (pushed.isEmpty())
        return false;
    // Only now, with the endpoint already pushed, so that the client has an address to go to when
    // the api turns online.
    dispatcher->setOnlineState(true);
    // Waiting runs this thread's events, which lets queued signals arrive; false means the time
    // ran out.
    return QTest::qWaitFor([this] { return api->isReady() && api->isOnline(); }, kWaitMs);
}

// Takes things down from user to used: the api before the client it posts through, both before the
// connection, and the settings before the container whose database they were given. The temporary
// directory goes last, since settings.json lies in it. The null checks allow a call after a
// prepare() that stopped half way, and the second call from the destructor.
void SendReceivePeerFixture::close()
{
    if (api) {
        api->deinitialize();
        api.reset();
    }
    if (client) {
        client->deinitialize();
        client.reset();
    }
    frontend.close();
    dispatcher.reset();
    account.reset();
    serviceInfo.reset();
    reports.reset();
    settings.reset();
    container.reset();
    storages.reset();
    application_.reset();
}

QByteArray SendReceivePeerFixture::containerFile(const QString &path) const
{
    return container ? readContainerFile(*container->container(), path) : QByteArray();
}

// Counts from 0. An index past the end gives an empty object instead of failing, because
// QJsonArray::at() returns an undefined value there.
QJsonObject SendReceivePeerFixture::postedRecord(int index)
{
    const QJsonArray messages = messagesState().value(QStringLiteral("messages")).toArray();
    return messages.at(index).toObject().value(QStringLiteral("record")).toObject();
}

// The chat id travels as a decimal string, since a JSON number read as a double is exact only up
// to 2^53. Any answer other than the event "done" counts as a failure.
bool SendReceivePeerFixture::keepHeader(qint64 chatId, const QByteArray &headerHash, const QByteArray &header)
{
    const QJsonObject done = service.command(op("header",
                                                {{QStringLiteral("chat"), QString::number(chatId)},
                                                 {QStringLiteral("hash"), QString::fromLatin1(headerHash.toHex())},
                                                 {QStringLiteral("data"), TestMessageService::text(header)}}));
    return done.value(QStringLiteral("event")).toString() == QLatin1String("done");
}

// Returns the URL under which the bytes can be fetched, or an empty string when the service gave
// no file id.
QString SendReceivePeerFixture::putFile(const QByteArray &bytes)
{
    const QJsonObject put
        = service.command(op("file_put", {{QStringLiteral("data"), TestMessageService::text(bytes)}}));
    const QString id = put.value(QStringLiteral("file")).toString();
    if (id.isEmpty())
        return QString();
    const int port = service.command(op("file_host"))
                         .value(QStringLiteral("ports"))
                         .toObject()
                         .value(QStringLiteral("http"))
                         .toInt();
    // The listener the service's prepare answers name by default.
    return QStringLiteral("http://127.0.0.1:%1/files/%2").arg(port).arg(id);
}

// A held notification is queued with the endpoint in front, so one message makes a list of two and
// the endpoint is read before it. Success is judged differently too: held, the peer must report at
// least one notification kept; otherwise it must name at least one connection it was sent to.
bool SendReceivePeerFixture::notify(const QJsonObject &message, bool held)
{
    QJsonArray notifications {QJsonObject {{QStringLiteral("message"), message}}};
    if (held)
        notifications.prepend(endpointNotification());
    const QJsonObject done = frontend.send(op("notify",
                                              {{QStringLiteral("user"), QStringLiteral("me")},
                                               {QStringLiteral("hold"), held},
                                               {QStringLiteral("notifications"), notifications}}));
    return held ? done.value(QStringLiteral("held")).toInt() > 0
                : !done.value(QStringLiteral("conns")).toArray().isEmpty();
}

// Each pair is a URL and a size. No files are written as an absent list, not as a present list of
// length zero, because the optional is filled only when there is something to put in it.
QString SendReceivePeerFixture::fileListHex(const QList<QPair<QByteArray, qint64>> &files)
{
    std::optional<QList<Messenger::FileData_v1>> list;
    if (!files.isEmpty()) {
        list.emplace();
        for (const auto &file : files) {
            Messenger::FileData_v1 data;
            // Derived from the URL alone, so the same URL gives the same 40-character id whatever
            // its size.
            data.fileId = QCryptographicHash::hash(file.first, QCryptographicHash::Sha1).toHex();
            data.url = file.first;
            data.size = file.second;
            list->append(data);
        }
    }
    Messenger::QDataStreamSerializer writer;
    writer.initialize();
    Messenger::serializeValue(&writer, "list", list);
    return QString::fromLatin1(QByteArray(writer.data(), int(writer.size())).toHex());
}

// Lays the message out as a finished download, with header, body and optional content as files
// "0", "1" and "2" under downloads/1, and runs a decryptor task on it with the device's key alone.
// If the set-up fails or the wait runs out, the result keeps its initial value.
PeerDecrypted SendReceivePeerFixture::decrypt(const PeerDevice &device, const QByteArray &header,
                                              const QByteArray &body, const QByteArray &content)
{
    constexpr qint64 kDownloadId = 1;
    PeerDecrypted decrypted;
    ContainerDatabaseFixture receiver;
    auto certificates = std::make_shared<LocalCachedCertificatesStorage>(nullptr, receiver.database());
    QTemporaryDir directory;
    const QString downloads = directory.filePath(QStringLiteral("downloads"));
    const QString blocks = downloads + QLatin1Char('/') + QString::number(kDownloadId);
    if (!receiver.isOpen() || !certificates->initialize() || !QDir().mkpath(blocks)
        || !writeFile(blocks + QStringLiteral("/0"), header) || !writeFile(blocks + QStringLiteral("/1"), body)
        || (!content.isEmpty() && !writeFile(blocks + QStringLiteral("/2"), content)))
        return decrypted;
    auto record = std::make_shared<FileForDeviceExInternal2>();
    record->downloadId = kDownloadId;
    // The body begins with the 32 bytes used as the header's hash; encrypt() takes its headerHash
    // from the same place.
    record->headerHash = body.left(32);
    // The counts cover content blocks only: with content it is 1 of 1 and marked full, without it
    // 0 of 0 and not full.
    record->fullAtDecryption = !content.isEmpty();
    record->blocksCount = content.isEmpty() ? 0 : 1;
    record->downloadedBlocks = record->blocksCount;
    auto decryptor = make_shared_delete_later<MessageDecryptorTask>(
        threads->thread(CoreThreadPool::CryptoServiceThread), receiver.container(), QString(), downloads,
        QStringLiteral("/.chats/"), certificates);
    bool done = false;
    QString outputPath;
    // Receives the answer on this thread, so the locals captured by reference are touched only
    // while qWaitFor runs events. Declared after them, it is destroyed first, and a late answer is
    // dropped instead of writing to locals that are gone.
    QObject context;
    QObject::connect(
        decryptor.get(), &MessageDecryptorTask::callbackProcessAllMessageResult, &context,
        [&](std::shared_ptr<FileForDeviceExInternal2>, ParseResult result, MessageDownloadAttributes attributes,
            QString filePath) {
            decrypted.result = int(result);
            decrypted.attributes = attributes;
            outputPath = filePath;
            done = true;
        },
        Qt::QueuedConnection);
    // Enabled and given its key before the work is queued, so the task cannot begin without them.
    decryptor->setStopped(false);
    decryptor->setECKeys({{device.subjectKeyId, device.keyPem}});
    // The lambda holds a plain pointer, so the crypto thread never owns a share of the task and
    // the reset below drops the one held here.
    MessageDecryptorTask *task = decryptor.get();
    QMetaObject::invokeMethod(task, [task, record] { task->onProcessAllMessage(record); });
    if (QTest::qWaitFor([&done] { return done; }, kCryptoWaitMs) && !outputPath.isEmpty())
        decrypted.content = readContainerFile(*receiver.container(), outputPath);
    // Dropped before the certificate storage and container it was given.
    decryptor.reset();
    certificates->deinitialize();
    return decrypted;
}

// Encrypts as the given sender for the given certificates and returns the block files the
// encryptor wrote. The receivers' hashes come from attributes.receivers and must be filled by the
// caller; the certificates are set on the upload directly, so none have to be requested.
PeerEncrypted SendReceivePeerFixture::encrypt(const PeerDevice &sender, const QList<QByteArray> &receiverCertificates,
                                              const MessageUploadAttributes &attributes, const QByteArray &content)
{
    PeerEncrypted encrypted;
    ContainerDatabaseFixture senderContainer;
    QTemporaryDir directory;
    if (!senderContainer.isOpen()
        || (!content.isEmpty() && !writeContainerFile(*senderContainer.container(), kContentPath, content)))
        return encrypted;
    MessageDestinationInfo destination;
    destination.senderHash = sender.userHash;
    destination.receivers = attributes.receivers;
    destination.ownCerts = {makeSharedX509(sender.certificatePem)};
    const QString uploads = directory.filePath(QStringLiteral("uploads"));
    auto upload = PendingUpload::fromAttributes(attributes, destination, uploads, 0);
    if (!content.isEmpty())
        upload->filePath = kContentPath;
    upload->certificatesInfo.setCertificates(receiverCertificates);
    auto encryptor = make_shared_delete_later<MessageEncryptorTask>(
        threads->thread(CoreThreadPool::CryptoServiceThread), senderContainer.container(), uploads, nullptr, nullptr);
    bool done = false;
    QObject context;
    QObject::connect(
        encryptor.get(), &MessageEncryptorTask::callbackSplitResult, &context,
        [&](MessageSendReceiverApiInterface::Result result) {
            encrypted.result = int(result);
            done = true;
        },
        Qt::QueuedConnection);
    encryptor->setStopped(false);
    MessageEncryptorTask *task = encryptor.get();
    // The upload is captured by value, which keeps it alive on the crypto thread even if the wait
    // below ends first.
    QMetaObject::invokeMethod(task, [task, upload] { task->splitFileIntoBlocks(upload); });
    // A result of -1 means that no answer came in time, as opposed to a result the encryptor
    // reported.
    if (!QTest::qWaitFor([&done] { return done; }, kCryptoWaitMs))
        encrypted.result = -1;
    // A message without content leaves the third block empty, and passing that on to decrypt()
    // makes it a message without content there as well.
    encrypted.header = readFile(upload->blocksPath + QStringLiteral("/0"));
    encrypted.body = readFile(upload->blocksPath + QStringLiteral("/1"));
    encrypted.content = readFile(upload->blocksPath + QStringLiteral("/2"));
    encrypted.headerHash = encrypted.body.left(32);
    encryptor.reset();
    return encrypted;
}
