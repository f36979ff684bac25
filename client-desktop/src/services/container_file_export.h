#pragma once

#include "services/export_target.h"

#include "core/controllers/api/files_generated_interface.h"

#include <QByteArray>
#include <QFutureInterface>
#include <QString>

#include <memory>

// What one export copies, and where to: the values its job works on, copied into it.
struct ExportOrder
{
    QString containerFilePath;
    // The folder to write into, made when missing; empty for an export into memory.
    QString destinationPath;
    // The name to write under; the container file's own when empty. Made a bare name first.
    QString fileName;
    ExportTarget::Collision collision = ExportTarget::Collision::KeepExisting;
    // The written file's; the defaults when unset.
    QFileDevice::Permissions permissions;
};

// The container's files are stored in blocks of this size.
constexpr int kContainerChunkSize = 129440;
// A copy moves whole blocks, several a step: each call of a container stream crosses to the
// container's thread and commits, which for one block a step costs more than the copy itself.
constexpr int kCopyBlocksPerStep = 8;
constexpr int kCopyStepSize = kCopyBlocksPerStep * kContainerChunkSize;

// The export job, on a thread of the global pool: copies the container file into the folder and
// reports the written file's path in UTF-8, or into memory and reports the bytes (empty for an
// empty file). A failure reports no result; a cancel, seen before the file is opened and before
// each chunk, ends the job with nothing written left behind. Progress goes from 0 to 100. The files
// area is called on its own thread, the container file from this one (it hands its work over
// itself).
void exportWorker(QFutureInterface<QByteArray> &promise, const std::shared_ptr<CoreApi::FilesGeneratedInterface> &files,
                  const ExportOrder &order);
