#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSslSocket;

namespace zorbel::bench {

// The least a client can do for the frontend benchmark's pairs: a plain QSslSocket trusting the
// test root, writing each request frame as soon as an answer frees a place in the window and
// reading answers by their four-byte header only. No states, watchdogs, signals or parsing, so
// the connection's pairs per second divided by this client's is what the connection costs over
// the socket itself. Runs on the thread that made it.
class BareTlsClient
{
public:
    BareTlsClient();
    ~BareTlsClient();
    BareTlsClient(const BareTlsClient &) = delete;
    BareTlsClient &operator=(const BareTlsClient &) = delete;

    // Connects and finishes the handshake; false with errorText on failure or time-out.
    bool connectTo(quint16 port, const QString &rootCertificateFile, int timeoutMs);
    // Seconds for `pairs` request/answer pairs with `window` in flight, each request `frame` with
    // a fresh opaque at bytes 4-11, or a negative value when the answers stopped coming.
    double run(const QByteArray &frame, int pairs, int window, int timeoutMs);
    QString errorText() const { return errorText_; }

private:
    std::unique_ptr<QSslSocket> socket_;
    QString errorText_;
    quint64 nextOpaque_ = 1;
};

} // namespace zorbel::bench
