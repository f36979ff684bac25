#include "core/network/http/file_upload_records.h"

#include "serialization/smapi/smapi_response_records.h"

namespace Messenger {

void PostPrepareFileUploadData_v1::registerFields(FieldRegistrar<PostPrepareFileUploadData_v1> &fields)
{
    fields.add<&PostPrepareFileUploadData_v1::hash>("hash", "QByteArray");
    fields.add<&PostPrepareFileUploadData_v1::hashType>("hashType", "QByteArray");
    fields.add<&PostPrepareFileUploadData_v1::contentType>("contentType", "QByteArray");
    fields.add<&PostPrepareFileUploadData_v1::size>("size", "int64_t");
}

} // namespace Messenger

namespace CoreApi {

PrepareFileUploadData prepareFileUploadDataOf(const Messenger::PostPrepareFileUploadResponseData_v1 &answer)
{
    PrepareFileUploadData data;
    data.uploadUrl = answer.uploadUrl.value_or(QByteArray());
    data.downloadUrl = answer.downloadUrl.value_or(QByteArray());
    data.fileId = answer.fileId.value_or(QByteArray());
    data.chunkSize = qint64(answer.chunkSize.value_or(0));
    data.startFrom = answer.startFrom.value_or(0);
    if (answer.httpHeaders) {
        for (const Messenger::StringPair &header : *answer.httpHeaders)
            data.httpHeaders.append({header.name, header.value});
    }
    data.uploadExpire = answer.uploadExpire.value_or(0);
    return data;
}

} // namespace CoreApi
