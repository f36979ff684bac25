#include "core/controllers/api/files_generated_interface.h"

#include <mutex>

namespace CoreApi {

void FilesGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<CoreApi::FileListSelectType>("CoreApi::FileListSelectType");
        qRegisterMetaType<CoreApi::FileListSortType>("CoreApi::FileListSortType");
        qRegisterMetaType<CoreApi::Int64ListResult>("CoreApi::Int64ListResult");
        qRegisterMetaType<CoreApi::MessageForwardResult>("CoreApi::MessageForwardResult");
        qRegisterMetaType<QList<CoreApi::MessageForwardResult>>("QList<CoreApi::MessageForwardResult>");
    });
}

QString FilesGeneratedInterface::convertUrlToFileName(const QString &url)
{
    return QString::fromLatin1(url.toUtf8().toHex());
}

} // namespace CoreApi

#include "moc_files_generated_interface.cpp"
