#pragma once

#include "core/controllers/api/chats_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"
#include "core/types/message_api_types.h"

#include <QByteArray>
#include <QFutureInterface>
#include <QIODevice>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

// The category of the container-file service's imports, "app.containerFileImport", whose debug
// lines appear only where the logging rules ask for them. Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcContainerFileImport)

// Opens a file of the computer for reading; null when it cannot be opened. The imports read their
// sources through one, so that a test can hand them a source that fails. Any thread.
using ImportSourceOpener = std::function<std::unique_ptr<QIODevice>(const QString &path)>;

// The opener of plain files.
std::unique_ptr<QIODevice> openSystemFile(const QString &path);

// The variants an image import wrote, handed from its job to the GUI thread: the job fills it
// before it reports its result, the GUI thread reads it once the job has finished. Any thread.
class ImportedVariants
{
public:
    void set(const QList<CoreApi::ResizeInfoForSend> &variants);
    QList<CoreApi::ResizeInfoForSend> get() const;

private:
    mutable QMutex lock_;
    QList<CoreApi::ResizeInfoForSend> variants_;
};

// What one import writes, and where: the values its job works on, copied into it. The core's
// areas are taken on the GUI thread when the job starts; null when the core had none.
struct ImportOrder
{
    // A file of the computer, for a file or an image import from disk.
    QString sourcePath;
    // The bytes of an import from memory, or of an image import from memory.
    QByteArray data;
    // The name the file goes into the container under: the last component of the source.
    QString fileName;
    // The container directory it goes into.
    QString destination;
    qint64 fileOwnerId = 0;
    // The chat an image is prepared for.
    qint64 chatId = 0;
    std::shared_ptr<CoreApi::FilesGeneratedInterface> files;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats;
    ImportSourceOpener openSource;
};

// Bytes from memory at most this large get a thumbnail.
constexpr qint64 kMaxThumbnailSourceBytes = 20971520;
// A picture of more pixels than this (as its header declares) is never decoded.
constexpr qint64 kMaxDecodedPixels = 100000000;
// The side a thumbnail fits into.
constexpr int kThumbnailSide = 144;

// The jobs, each on a thread of the global pool. Each reports the new file's container path in
// UTF-8 (the image job: the picture's file name, its key), or no result for a failure or a cancel;
// a job that does not succeed leaves nothing it wrote in the container. Progress goes from 0 to
// 100. The core's areas are called on their own threads, the container files from the job's.
//
// Copies a file of the computer under a free name of the destination, with a thumbnail of a
// picture; the cancel is seen before the copy and before each chunk.
void importFileWorker(QFutureInterface<QByteArray> &promise, const ImportOrder &order);
// Writes the bytes under a free name of the destination, with a thumbnail of a picture of at most
// kMaxThumbnailSourceBytes; the cancel is seen before and after the writing.
void importBytesWorker(QFutureInterface<QByteArray> &promise, const ImportOrder &order);
// Writes the scaled copies of a picture that the chats area asks for to send it into the chat, and
// leaves them in variants; the cancel is seen between the copies.
void importImage(QFutureInterface<QByteArray> &promise, const ImportOrder &order,
                 const std::shared_ptr<ImportedVariants> &variants);
