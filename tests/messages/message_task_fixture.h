#pragma once

// What the tests of the message tasks on the crypto thread share: the thread, a way to wait for
// the jobs queued there, device_a's upload for bob's devices, and content that shows where it
// came from.

#include "message_crypto_fixture.h"

#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "core/utils/corethread.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QString>

#include <memory>

namespace message_task_test {

// Bytes that show where they came from; each seed gives other bytes.
inline QByteArray pattern(qint64 size, quint32 seed = 0x9e3779b9u)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (char &byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The core's crypto thread for a test class: start() in initTestCase, stop() in cleanupTestCase.
class CryptoThread
{
public:
    bool start()
    {
        thread_ = pool_.thread(CoreThreadPool::CryptoServiceThread);
        return thread_ != nullptr;
    }
    void stop()
    {
        thread_.reset();
        pool_.dismissThreads();
    }
    const std::shared_ptr<CoreThread> &thread() const { return thread_; }
    QThread *get() const { return thread_.get(); }

private:
    CoreThreadPool pool_;
    std::shared_ptr<CoreThread> thread_;
};

// Every call queued to the object's thread so far has run, and whatever it sent to this thread
// has arrived; false when the thread did not get there in time.
inline bool drain(QObject *onThread)
{
    QAtomicInt reached(0);
    QMetaObject::invokeMethod(
        onThread, [&reached]() { reached.storeRelaxed(1); }, Qt::QueuedConnection);
    QDeadlineTimer deadline(10000);
    while (reached.loadRelaxed() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A signal sent before the marker ran is already queued here.
    QCoreApplication::processEvents();
    return reached.loadRelaxed() == 1;
}

// Alice's message from device_a to bob's device_b and device_c, with that content file (a
// container path) and that caption; its blocks go to blocksPath.
inline std::shared_ptr<CoreApi::ApiV2::PendingUpload> uploadToBob(const QString &filePath, const QString &blocksPath,
                                                                  const QByteArray &fileName,
                                                                  const QByteArray &mimeType, const QByteArray &caption)
{
    auto upload = std::make_shared<CoreApi::ApiV2::PendingUpload>();
    upload->filePath = filePath;
    upload->blocksPath = blocksPath;
    upload->attributes.fileName = fileName;
    upload->attributes.mimeType = mimeType;
    upload->attributes.senderDisplayName = "Alice";
    upload->attributes.content = caption;
    upload->attributes.localChatId = 7;
    upload->destination.senderHash = QCryptographicHash::hash("alice", QCryptographicHash::Sha256);
    upload->destination.receivers = {QCryptographicHash::hash("bob", QCryptographicHash::Sha256)};
    upload->destination.ownCerts = {makeSharedX509(message_crypto_test::certificatePem("device_a"))};
    upload->certificatesInfo.knownCertificates
        = {message_crypto_test::certificatePem("device_b"), message_crypto_test::certificatePem("device_c")};
    return upload;
}

} // namespace message_task_test
