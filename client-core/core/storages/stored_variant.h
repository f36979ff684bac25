#pragma once

#include <QByteArray>
#include <QVariant>

// How a key/value table keeps a QVariant: the variant streamed by QDataStream (Qt 5.4 format, so
// every variant type and its exact type survive, an empty text included), written as hexadecimal
// text. Existing databases hold their values in this form, so it never changes.
// Any thread.
namespace storedvariant {

QByteArray encode(const QVariant &value);
// An invalid variant for bytes that are not a streamed variant; `complete` tells whether they were
// a whole one.
QVariant decode(const QByteArray &stored, bool *complete = nullptr);

} // namespace storedvariant
