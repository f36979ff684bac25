/*
 * Times request/answer pairs over one TLS connection to a local port. A successful connectTo()
 * comes first; run() then fills the window and enters a local event loop, where each complete
 * answer releases the next request. The loop's exit code tells a finished run from a time-out. The
 * socket and the opaque counter outlive a run, so a later one continues on the same connection
 * with new opaques.
 */
#include "bench_bare_tls_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtEndian>
#include <QTimer>

#include <algorithm>

namespace zorbel::bench {

namespace {

constexpr int kFrameHeaderSize = 4;
constexpr int kOpaqueOffset = 4;

} // namespace

BareTlsClient::BareTlsClient() = default;
BareTlsClient::~BareTlsClient() = default;

bool BareTlsClient::connectTo(quint16 port, const QString &rootCertificateFile, int timeoutMs)
{
    socket_ = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(rootCertificateFile));
    configuration.setProtocol(QSsl::TlsV1_3OrLater);
    socket_->setSslConfiguration(configuration);
    socket_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket_->waitForEncrypted(timeoutMs)) {
        errorText_ = socket_->errorString();
        return false;
    }
    return true;
}

double BareTlsClient::run(const QByteArray &frame, int pairs, int window, int timeoutMs)
{
    // Twelve bytes at least, a 4-byte header and an 8-byte opaque, because sendOne() overwrites
    // bytes 4-11 in place.
    if (!socket_ || frame.size() < kOpaqueOffset + 8)
        return -1.0;
    QByteArray request = frame;
    int sent = 0;
    int answered = 0;
    QByteArray pending;
    QEventLoop loop;
    const auto sendOne = [&] {
        qToBigEndian<quint64>(nextOpaque_++, reinterpret_cast<uchar *>(request.data() + kOpaqueOffset));
        socket_->write(request);
        ++sent;
    };
    const auto onReadyRead = [&] {
        pending.append(socket_->readAll());
        int at = 0;
        while (pending.size() - at >= kFrameHeaderSize) {
            const auto *header = reinterpret_cast<const uchar *>(pending.constData() + at);
            // The length leaves out the header. With 30 bytes pending and bodies of 20, the first
            // frame takes 24; the 6 left hold a header but only 2 body bytes, so they wait for the
            // next read.
            const int length = qFromBigEndian<quint16>(header + 2);
            if (pending.size() - at - kFrameHeaderSize < length)
                break;
            at += kFrameHeaderSize + length;
            ++answered;
            if (sent < pairs)
                sendOne();
        }
        pending.remove(0, at);
        if (answered >= pairs)
            loop.exit(0);
    };
    const QMetaObject::Connection reading = QObject::connect(socket_.get(), &QIODevice::readyRead, onReadyRead);
    // With the loop as context, the timer cannot fire into it once it is gone.
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
    QElapsedTimer timer;
    timer.start();
    while (sent < std::min(window, pairs))
        sendOne();
    const int timedOut = loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The handler refers to this call's locals and must not stay connected after the return.
    QObject::disconnect(reading);
    return timedOut ? -1.0 : seconds;
}

} // namespace zorbel::bench
