#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;

// Keeps one running copy of the application per profile. A lock file in the profile directory
// decides which copy is the first; the first listens on a local socket, to which a later copy hands
// its URLs and its request to raise the window before it exits. A lock left by a copy that died is
// taken over, and so is the socket it left.
//
// The channel carries one message per connection: a 4-byte big-endian length, then that many bytes
// of UTF-8 text. Messages are handed on in the order their connections were made.
//
// GUI thread.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static const QString kActivateMessage;
    // Followed by the URL text.
    static const QString kOpenUrlPrefix;
    // A sender's connect and write, and a receiver's wait for a whole message, end after this.
    static constexpr int kTimeoutMs = 100;
    // Larger messages are dropped unread: no URL the application opens comes near it.
    static constexpr int kMaxMessageBytes = 64 * 1024;

    // key: the canonical path of the profile directory, where the lock file lives.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first copy for the key; the first copy then listens for the
    // others. Asking again answers the same.
    bool acquire();

    // A later copy's messages to the first; failures and time-outs are ignored.
    void requestActivate();
    void requestOpenUrl(const QString &url);
    void sendMessage(const QString &text);

    // The local socket's full path: a hash of the key under $XDG_RUNTIME_DIR, else in the profile
    // directory.
    QString serverName() const;
    QString lockFilePath() const;

signals:
    void activationRequested();
    void openUrlRequested(QString url);

public slots:
    void onMessageReceived(const QString &message);

private:
    struct Connection;

    void onNewConnection();
    void readFrom(Connection &connection);
    void finish(Connection &connection, const char *dropReason);
    void deliverInOrder();

    const QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
    std::deque<std::unique_ptr<Connection>> connections_;
    int acquired_ = -1;
};
