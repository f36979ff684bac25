/*
 * Flattens the answer's optional fields into a plain value, so a missing field and one sent as 0
 * or empty look the same to the caller.
 */
#include "core/network/http/prepare_upload_answer.h"

#include "serialization/smapi/smapi_response_records.h"

namespace CoreApi {

PrepareFileUploadData prepareFileUploadDataOf(const Messenger::PostPrepareFileUploadResponseData_v1 &answer)
{
    PrepareFileUploadData data;
    data.uploadUrl = answer.uploadUrl.value_or(QByteArray());
    data.downloadUrl = answer.downloadUrl.value_or(QByteArray());
    data.fileId = answer.fileId.value_or(QByteArray());
    data.chunkSize = qint64(answer.chunkSize.value_or(0));
    data.startFrom = answer.startFrom.value_or(0);
    // Pairs are appended one by one, which keeps their order and any repeated names.
    if (answer.httpHeaders) {
        for (const Messenger::StringPair &header : *answer.httpHeaders)
            data.httpHeaders.append({header.name, header.value});
    }
    data.uploadExpire = answer.uploadExpire.value_or(0);
    return data;
}

} // namespace CoreApi
