#include "dcheck.h"

#include "zorbel_log.h"

namespace zorbel {

DcheckMessage::DcheckMessage() : stream_(&buffer_, QIODevice::ReadWrite)
{ }

DcheckMessage::DcheckMessage(const char *file, int line) : DcheckMessage()
{
    stream_ << "[DCHECK " << file << ":" << line << "]: ";
}

DcheckMessage::~DcheckMessage()
{
    flush();
}

DcheckMessage &DcheckMessage::operator<<(const char *value)
{
    stream_ << QString::fromUtf8(value);
    return *this;
}

DcheckMessage &DcheckMessage::operator<<(const std::string &value)
{
    narrowStrings_.push_back(value);
    return *this << narrowStrings_.back().c_str();
}

void DcheckMessage::flush()
{
    stream_.flush();
    if (buffer_.isEmpty())
        return;
    log::platformLog(log::FailedCheck, buffer_.toUtf8().constData());
    buffer_.clear();
    stream_.seek(0);
    log::dumpBacktrace();
}

} // namespace zorbel
