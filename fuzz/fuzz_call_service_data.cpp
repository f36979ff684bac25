// Arbitrary text into the reader of a call service message, which other clients write. The reader
// may refuse anything; values it accepts are in range and write back to data it reads the same.
#include "core/controllers/call_service_message_data.h"

#include <QString>

#include <cstdlib>

using zorbel::calls::readCallServiceMessageData;
using zorbel::calls::writeCallServiceMessageData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const auto read = readCallServiceMessageData(text);
    if (!read.values)
        return 0;
    const auto &values = *read.values;
    if (!values.start.isValid() || values.duration < 0 || int(values.result) < 0 || int(values.result) > 6)
        std::abort();
    const auto again = readCallServiceMessageData(
        writeCallServiceMessageData(read.callId, values.start, values.duration, values.result));
    if (again.callId != read.callId || !again.values || again.values->start != values.start
        || again.values->duration != values.duration || again.values->result != values.result)
        std::abort();
    return 0;
}
