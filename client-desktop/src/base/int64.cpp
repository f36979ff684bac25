#include "base/int64.h"

#include <private/qqmlmetatype_p.h>

namespace {

// QML's own hook for text (and number literals, which it hands over as text) assigned to a
// property of a native value type; without it such an assignment fails to compile.
QVariant int64FromQmlText(const QString &text)
{
    return QVariant::fromValue(Int64::fromString(text));
}

} // namespace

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
    QQmlMetaType::registerCustomStringConverter(qMetaTypeId<Int64>(), &int64FromQmlText);
    QMetaType::registerConverter<Int64, QString>(&Int64::toString);
    QMetaType::registerConverter<int, Int64>([](int value) { return Int64(value); });
    QMetaType::registerConverter<QString, Int64>(&Int64::fromString);
}

#include "moc_int64.cpp"
