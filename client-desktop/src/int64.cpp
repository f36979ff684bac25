#include "int64.h"

QString Int64::toString() const
{
    return QString::number(value_, 10);
}

Int64 Int64::fromString(const QString &text)
{
    return Int64(text.toLongLong(nullptr, 10));
}

void Int64::registerConversions()
{
    qRegisterMetaType<Int64>("Int64");
    // QML has no public hook of its own for a text assigned to a property of a custom type: its
    // property write converts the value through the metatype system, which finds the text
    // converter below, so it serves both QML assignments and C++ conversions.
    QMetaType::registerConverter<Int64, QString>(&Int64::toString);
    QMetaType::registerConverter<int, Int64>([](int value) { return Int64(value); });
    QMetaType::registerConverter<QString, Int64>(&Int64::fromString);
}
