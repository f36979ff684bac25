#pragma once

#include "base/int64.h"

#include <QMetaType>
#include <QVariant>

// An id as QML hands it: an Int64 or a whole number; anything else (text, a flag, null) is no id
// and gives 0. Any thread.
inline qint64 idFromVariant(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<Int64>())
        return value.value<Int64>().value();
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        const auto whole = static_cast<qint64>(number);
        return static_cast<double>(whole) == number ? whole : 0;
    }
    default:
        return 0;
    }
}
