/*
 * Lets the first copy of the program for a profile take a lock and listen on a local socket, and
 * lets later copies send it short messages. acquire() settles the role; a later copy then uses
 * sendMessage(), which blocks and needs no event loop. On the first copy each connection gets a
 * queue entry that readFrom() fills, finish() closes with or without a valid text, and
 * deliverInOrder() hands to onMessageReceived(), which emits the signals.
 */
#include "application/single_instance.h"

#include "identity/app_info.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QtEndian>
#include <QTextCodec>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSingleInstance, "app.singleInstance")

const QString SingleInstance::kActivateMessage = QStringLiteral("request-activate");
const QString SingleInstance::kOpenUrlPrefix = QStringLiteral("request-open-url:");

namespace {

constexpr int kLengthBytes = 4;

// The message names what it asks for; its text (a URL can carry a join link's key) never reaches
// the log.
const char *kindOf(const QString &message)
{
    if (message == SingleInstance::kActivateMessage)
        return "activate";
    if (message.startsWith(SingleInstance::kOpenUrlPrefix))
        return "open-url";
    return "unknown";
}

bool decodeUtf8(const QByteArray &bytes, QString *text)
{
    // With a state passed in, the codec counts what it could not decode. A text that breaks off
    // inside a multi-byte character shows up in remainingChars and is refused as well.
    QTextCodec::ConverterState state;
    *text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

// One incoming connection, from its acceptance until its turn in the queue. text holds the message
// only when valid is set; done alone means that the connection was closed, possibly with its
// message dropped.
struct SingleInstance::Connection
{
    QLocalSocket *socket = nullptr;
    QTimer *timer = nullptr;
    QByteArray buffer;
    QString text;
    bool done = false;
    bool valid = false;
};

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent), key_(key)
{ }

// lock_ is released only after this body, but server_ is a child object that QObject deletes later
// still, so the server has to be closed by hand to keep the order.
SingleInstance::~SingleInstance()
{
    // Closing the server removes its socket file before the lock is let go.
    if (server_ != nullptr)
        server_->close();
}

QString SingleInstance::lockFilePath() const
{
    return key_ + QStringLiteral("/single_instance.lock");
}

QString SingleInstance::serverName() const
{
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !QFileInfo(directory).isDir())
        directory = key_;
    // A hash keeps the name short whatever the profile's path is; a socket address holds 107 bytes,
    // so a profile folder too deep for it gives way to the temporary folder.
    constexpr int kSocketPathBytes = 107;
    const QByteArray hash = QCryptographicHash::hash(key_.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString file = AppInfo::targetName().toLower() + QStringLiteral("-instance-") + QString::fromLatin1(hash);
    const QString name = directory + QLatin1Char('/') + file;
    // The limit counts encoded bytes, not characters. Under /run/user/1000 the path takes 14 + 1 +
    // 10 + 32 = 57 bytes plus the target name, which leaves 50 for that name.
    if (QFile::encodeName(name).size() <= kSocketPathBytes)
        return name;
    return QDir::tempPath() + QLatin1Char('/') + file;
}

bool SingleInstance::acquire()
{
    // -1 means not asked yet, 0 a later copy, 1 the first one.
    if (acquired_ >= 0)
        return acquired_ == 1;
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // Never stale by age: only a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            acquired_ = 0;
            return false;
        }
        // Without a lock there is no telling; the core's own hold on the profile still keeps a
        // second copy off its files.
        qCWarning(lcSingleInstance) << "The single-instance lock cannot be made:" << lock->error();
    } else {
        lock_ = std::move(lock);
    }
    acquired_ = 1;

    const QString name = serverName();
    // This copy holds the lock, so a socket there was left by a copy that died.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    // The access option takes effect when the server starts to listen, so it is set before
    // listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // A failed listen does not change the answer: this copy stays the first and only misses the
    // messages of later ones.
    if (!server_->listen(name))
        qCWarning(lcSingleInstance) << "Later copies cannot reach this one:" << server_->errorString();
    return true;
}

void SingleInstance::requestActivate()
{
    sendMessage(kActivateMessage);
}

void SingleInstance::requestOpenUrl(const QString &url)
{
    sendMessage(kOpenUrlPrefix + url);
}

void SingleInstance::sendMessage(const QString &text)
{
    const QByteArray payload = text.toUtf8();
    if (payload.size() > kMaxMessageBytes) {
        qCWarning(lcSingleInstance) << "A message of" << payload.size() << "bytes is too long to send";
        return;
    }
    // "request-activate" is 16 bytes long, so its frame is 00 00 00 10 followed by the text, 20
    // bytes in all.
    QByteArray frame(kLengthBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;

    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kTimeoutMs))
        return;
    socket.write(frame);
    // write() may only have queued the bytes, and no event loop is there to send them. Connecting,
    // writing and disconnecting each wait at most kTimeoutMs, about 300 ms together.
    if (socket.bytesToWrite() > 0)
        socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kTimeoutMs);
}

void SingleInstance::onMessageReceived(const QString &message)
{
    qCInfo(lcSingleInstance).nospace() << "Message from another copy: " << kindOf(message) << ", " << message.size()
                                       << " characters";
    if (message == kActivateMessage)
        emit activationRequested();
    else if (message.startsWith(kOpenUrlPrefix))
        emit openUrlRequested(message.mid(kOpenUrlPrefix.size()));
}

void SingleInstance::onNewConnection()
{
    while (server_->hasPendingConnections()) {
        // Held by pointer so that the entry keeps its address while the queue grows; the handlers
        // below capture that address.
        auto connection = std::make_unique<Connection>();
        Connection *entry = connection.get();
        entry->socket = server_->nextPendingConnection();
        entry->timer = new QTimer(entry->socket);
        entry->timer->setSingleShot(true);
        connect(entry->timer, &QTimer::timeout, this, [this, entry] { finish(*entry, "no whole message in time"); });
        connect(entry->socket, &QLocalSocket::readyRead, this, [this, entry] { readFrom(*entry); });
        connect(entry->socket, &QLocalSocket::disconnected, this, [this, entry] {
            readFrom(*entry);
            if (!entry->done)
                finish(*entry, "truncated");
        });
        entry->timer->start(kTimeoutMs);
        connections_.push_back(std::move(connection));
        // Bytes may have arrived before readyRead was connected. The entry must already be queued
        // here, because a whole message is delivered from the queue at once.
        readFrom(*entry);
    }
}

void SingleInstance::readFrom(Connection &connection)
{
    if (connection.done)
        return;
    connection.buffer += connection.socket->readAll();
    if (connection.buffer.size() < kLengthBytes)
        return;
    const quint32 length = qFromBigEndian<quint32>(connection.buffer.constData());
    // Checked while still unsigned: a length of FF FF FF FF would turn into -1 as an int and make
    // the whole frame 3 bytes long. Past this check the sum below is at most 65540.
    if (length > quint32(kMaxMessageBytes)) {
        finish(connection, "oversized");
        return;
    }
    const int whole = kLengthBytes + int(length);
    if (connection.buffer.size() < whole)
        return;
    if (connection.buffer.size() > whole) {
        finish(connection, "more than one message");
        return;
    }
    if (!decodeUtf8(connection.buffer.mid(kLengthBytes), &connection.text)) {
        finish(connection, "not UTF-8");
        return;
    }
    connection.valid = true;
    finish(connection, nullptr);
}

void SingleInstance::finish(Connection &connection, const char *dropReason)
{
    if (connection.done)
        return;
    connection.done = true;
    if (dropReason != nullptr)
        qCWarning(lcSingleInstance) << "A message from another copy was dropped:" << dropReason;
    QLocalSocket *socket = connection.socket;
    connection.timer->stop();
    // The handlers go before abort(), which can emit disconnected and would call back into this
    // object. The socket is deleted later because this often runs inside one of its own signals;
    // the timer, its child, goes with it.
    disconnect(socket, nullptr, this, nullptr);
    disconnect(connection.timer, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    // This comes last because it can destroy the connection that the reference names.
    deliverInOrder();
}

void SingleInstance::deliverInOrder()
{
    // A message waits for those of earlier connections, so a later copy's URLs and its activation
    // arrive in the order it sent them.
    while (!connections_.empty() && connections_.front()->done) {
        // Taken out of the queue before its signal is emitted, so a slot that leads back here
        // finds the queue consistent. If the first of two connections stalls, the second one's
        // finished message waits until the first times out, then goes out.
        const std::unique_ptr<Connection> connection = std::move(connections_.front());
        connections_.pop_front();
        if (connection->valid)
            onMessageReceived(connection->text);
    }
}

#include "moc_single_instance.cpp"
