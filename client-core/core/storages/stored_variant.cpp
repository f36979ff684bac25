#include "core/storages/stored_variant.h"

#include <QDataStream>

namespace storedvariant {
namespace {

constexpr QDataStream::Version kValueStreamVersion = QDataStream::Qt_5_4;

} // namespace

QByteArray encode(const QVariant &value)
{
    QByteArray streamed;
    QDataStream stream(&streamed, QIODevice::WriteOnly);
    stream.setVersion(kValueStreamVersion);
    stream << value;
    return streamed.toHex();
}

QVariant decode(const QByteArray &stored, bool *complete)
{
    const QByteArray streamed = QByteArray::fromHex(stored);
    QDataStream stream(streamed);
    stream.setVersion(kValueStreamVersion);
    QVariant value;
    stream >> value;
    const bool whole = stream.status() == QDataStream::Ok;
    if (complete)
        *complete = whole;
    return whole ? value : QVariant();
}

} // namespace storedvariant
