#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class QTcpServer;

namespace zorbel::bench {

// A TLS 1.3 server on 127.0.0.1 for the connection benchmarks, in the process and on a thread of
// its own, so that the peer costs no more than a few copies per frame. Its P-256 certificate
// for 127.0.0.1 is issued at start from the test root CA, which the client trusts. Every frame
// with the request code is answered at once: the answer code, the request's opaque, result 0 and
// a fixed tail. Other frames are read and dropped. Start and stop on one thread; the counter may
// be read from any.
class BenchTlsPeer
{
public:
    BenchTlsPeer(quint16 requestCode, quint16 answerCode, QByteArray answerTail);
    ~BenchTlsPeer();
    BenchTlsPeer(const BenchTlsPeer &) = delete;
    BenchTlsPeer &operator=(const BenchTlsPeer &) = delete;

    // Issues the certificate from the root CA's files and listens; false with errorText on failure.
    bool start(const QString &rootCertificateFile, const QString &rootKeyFile);
    void stop();

    quint16 port() const { return port_; }
    QString errorText() const { return errorText_; }
    quint64 answered() const { return answered_.load(std::memory_order_relaxed); }

private:
    quint16 requestCode_;
    quint16 answerCode_;
    QByteArray answerTail_;
    std::unique_ptr<QThread> thread_;
    QTcpServer *server_ = nullptr;
    quint16 port_ = 0;
    QString errorText_;
    std::atomic<quint64> answered_ {0};
};

} // namespace zorbel::bench
