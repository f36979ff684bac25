#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The QML side's 64-bit id (of a chat, message, contact or call): JavaScript numbers lose digits
// past 2^53, so ids travel as this value type and reach text only in decimal. Any thread.
class Int64
{
    Q_GADGET

public:
    Int64() = default;
    // Implicit: every qint64 of the C++ side is an id the QML side may take.
    Int64(qint64 value) : value_(value) { } // NOLINT(google-explicit-constructor)

    qint64 value() const { return value_; }
    operator qint64() const { return value_; } // NOLINT(google-explicit-constructor)

    // The decimal digits, with a leading minus sign for a negative value.
    Q_INVOKABLE QString toString() const;
    // Text in base 10; text that is not a number gives 0, the UI's value for no id.
    static Int64 fromString(const QString &text);

    // Once per process, before the first engine: the metatype "Int64" and its conversions from QML
    // text, to text, from int and from QString. Qt drops the converters at process exit.
    static void registerConversions();

private:
    qint64 value_ = 0;
};

Q_DECLARE_METATYPE(Int64)
