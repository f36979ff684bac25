#pragma once

// Downloaded messages for the reader of message files and the decryptor task: device_a's writer
// splits a content file for device_b and device_c, and its files are placed where the send and
// receive service puts a download. Everything lives in one temporary directory: a real
// container (the chats root and the writer's content) and the downloads directory.
//
//   FilesJoinerFixture fixture;                 container, certificates cache, downloads
//   auto record = fixture.receive(id, content); a download record with files "0", "1" and "2"
//   fixture.writeBlocks(record, plains);        replaces the content blocks by these pieces
//   fixture.container->onWrite / onPathExist    hooks into the joined file's writes
//   fixture.storage->onLookup                   runs at the start of every cache look-up

#include "../storages/container_database_fixture.h"
#include "message_crypto_fixture.h"
#include "message_task_fixture.h"

#include "core/api/messages/encryption_params.h"
#include "core/api/messages/file_splitter.h"
#include "core/api/messages/header_processor.h"
#include "core/api/messages/message_encryptor.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/storages/local_cached_certificates_storage.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace joiner_test {

using namespace CoreApi;
using namespace CoreApi::ApiV2;

constexpr qint64 kChatId = 42;
const QString kChatsRoot = QStringLiteral("/.chats/");

// A container file whose writes pass through a hook first.
class HookedFile : public FileGeneratedInterface
{
public:
    using WriteHook = std::function<std::optional<FileResult>(const QByteArray &)>;

    HookedFile(std::unique_ptr<FileGeneratedInterface> file, WriteHook hook)
        : file_(std::move(file)), hook_(std::move(hook))
    { }
    FileResult open(FileOpenMode mode) override { return file_->open(mode); }
    FileResult openForWriteWithUniqueName() override { return file_->openForWriteWithUniqueName(); }
    FileResult close() override { return file_->close(); }
    FileResult seek(qint64 position) override { return file_->seek(position); }
    FileInt64Result pos() const override { return file_->pos(); }
    bool atEnd() const override { return file_->atEnd(); }
    FileInt64Result size() const override { return file_->size(); }
    FileByteArrayResult read(int maximum) override { return file_->read(maximum); }
    // A hook that answers takes the write's place.
    FileResult write(const QByteArray &data) override
    {
        if (const std::optional<FileResult> answer = hook_(data))
            return *answer;
        return file_->write(data);
    }
    QString fileName() const override { return file_->fileName(); }
    QString fileType() const override { return file_->fileType(); }
    void setFileType(const QString &type) override { file_->setFileType(type); }
    void setFileInitiator(qint64 initiator) override { file_->setFileInitiator(initiator); }
    bool isOpen() const override { return file_->isOpen(); }
    FileOpenMode openMode() const override { return file_->openMode(); }

private:
    std::unique_ptr<FileGeneratedInterface> file_;
    WriteHook hook_;
};

class HookedContainer : public CryptoContainer
{
public:
    using CryptoContainer::CryptoContainer;
    std::unique_ptr<FileGeneratedInterface> getFileDescriptor(const QString &path) override
    {
        std::unique_ptr<FileGeneratedInterface> file = CryptoContainer::getFileDescriptor(path);
        if (!onWrite)
            return file;
        return std::make_unique<HookedFile>(std::move(file), onWrite);
    }
    bool pathExist(const QString &path) override
    {
        if (onPathExist)
            onPathExist();
        return CryptoContainer::pathExist(path);
    }

    HookedFile::WriteHook onWrite;
    std::function<void()> onPathExist;
};

class HookedCertificatesStorage : public LocalCachedCertificatesStorage
{
public:
    using LocalCachedCertificatesStorage::LocalCachedCertificatesStorage;
    CachedPublicHeaderInfo getPublicHeaderInfoByHeaderHash(const QByteArray &headerHash) override
    {
        if (onLookup)
            onLookup();
        return LocalCachedCertificatesStorage::getPublicHeaderInfoByHeaderHash(headerHash);
    }

    std::function<void()> onLookup;
};

inline OwnEcKeys keysOf(const char *device)
{
    return {{message_crypto_test::subjectKeyId(device), message_crypto_test::privateKeyPem(device)}};
}

using message_task_test::pattern;

class FilesJoinerFixture
{
public:
    FilesJoinerFixture()
        : downloads(dir_.filePath(QStringLiteral("downloads")))
        , container(std::make_shared<HookedContainer>(nullptr, nullptr, containerPath()))
    {
        container->createContainer(containerPath(), QStringLiteral("pw"), 4 << 20);
        storage = std::make_shared<HookedCertificatesStorage>(nullptr, container->getSqlDatabase());
        ready_ = container->isOpen() && storage->initialize() && QDir().mkpath(downloads)
            && container->createDirectory(QStringLiteral("/outbox"));
    }
    ~FilesJoinerFixture()
    {
        storage->deinitialize();
        container->closeDB();
    }

    bool isReady() const { return ready_; }
    QString blockDirectory(qint64 downloadId) const
    {
        return downloads + QLatin1Char('/') + QString::number(downloadId);
    }
    QString blockPath(qint64 downloadId, int number) const
    {
        return blockDirectory(downloadId) + QLatin1Char('/') + QString::number(number);
    }

    // device_a's message with this content and name, downloaded in full; null when the writer
    // failed. The message key is left in `params`.
    std::shared_ptr<FileForDeviceExInternal2> receive(qint64 downloadId, const QByteArray &content,
                                                      const QByteArray &fileName = "notes.txt")
    {
        const QString source = QStringLiteral("/outbox/") + QString::number(downloadId);
        auto file = container->getFileDescriptor(source);
        if (file->open(FileOpenWrite) != FileSuccess || (!content.isEmpty() && file->write(content) != FileSuccess)
            || file->close() != FileSuccess)
            return nullptr;

        auto upload = message_task_test::uploadToBob(
            source, dir_.filePath(QStringLiteral("uploads/") + QString::number(downloadId)), fileName, "text/plain",
            "hello");
        const QAtomicInt running(0);
        quint16 blocks = 0;
        {
            FileSplitter splitter(container, upload, FileSplitter::ClearBlocks);
            if (!splitter.makePublicHeader() || !splitter.makeEncryptedHeader()
                || !splitter.makeBlocksFromFile(running))
                return nullptr;
            blocks = splitter.blocksCount();
        }
        params = {upload->certificatesInfo.key, upload->certificatesInfo.aad};

        const QString target = blockDirectory(downloadId);
        if (!QDir().mkpath(target))
            return nullptr;
        for (const QString &name : QDir(upload->blocksPath).entryList(QDir::Files)) {
            if (!QFile::copy(upload->blocksPath + QLatin1Char('/') + name, target + QLatin1Char('/') + name))
                return nullptr;
        }
        auto record = std::make_shared<FileForDeviceExInternal2>();
        record->downloadId = downloadId;
        record->chatId = kChatId;
        record->senderMessageId = 9;
        record->fullAtDecryption = blocks > 0;
        record->blocksCount = blocks;
        record->downloadedBlocks = blocks;
        return record;
    }

    // One content block file (IV, ciphertext, tag) of each piece under the last message's key,
    // replacing the writer's; the record's counts follow.
    bool writeBlocks(const std::shared_ptr<FileForDeviceExInternal2> &record, const QList<QByteArray> &plains)
    {
        QDir directory(blockDirectory(record->downloadId));
        for (const QString &name : directory.entryList(QDir::Files)) {
            if (name.toInt() >= 2)
                directory.remove(name);
        }
        int number = 2;
        for (const QByteArray &plain : plains) {
            MessageEncryptor encryptor;
            if (!encryptor.setEncryptionParams(params) || !encryptor.init())
                return false;
            const QByteArray cipher = plain.isEmpty() ? QByteArray() : encryptor.encryptData(plain);
            if (cipher.size() != plain.size() || !encryptor.encryptDataFinal())
                return false;
            QFile block(blockPath(record->downloadId, number++));
            if (!block.open(QIODevice::WriteOnly) || block.write(encryptor.iv() + cipher + encryptor.tag()) < 0)
                return false;
        }
        record->blocksCount = quint16(plains.size());
        record->downloadedBlocks = record->blocksCount;
        record->fullAtDecryption = true;
        return true;
    }

    // The joined file's bytes; a null array when it cannot be read.
    QByteArray containerFile(const QString &path) const
    {
        auto file = container->getFileDescriptor(path);
        if (file->open(FileOpenRead) != FileSuccess)
            return QByteArray();
        QByteArray bytes("");
        for (;;) {
            const FileByteArrayResult piece = file->read(1 << 20);
            if (piece.result != FileSuccess)
                break;
            bytes += piece.data;
        }
        file->close();
        return bytes;
    }

    // The files of a container directory, by name.
    QStringList containerFiles(const QString &directory) const
    {
        QStringList names;
        for (const CoreApi::FileInfo &info : container->getFileInfos(directory, true))
            names << info.name;
        return names;
    }

private:
    QString containerPath() const { return dir_.filePath(QStringLiteral("container.bin")); }

    QTemporaryDir dir_;
    bool ready_ = false;

public:
    const QString downloads;
    std::shared_ptr<HookedContainer> container;
    std::shared_ptr<HookedCertificatesStorage> storage;
    EncryptionParams params;
};

} // namespace joiner_test
