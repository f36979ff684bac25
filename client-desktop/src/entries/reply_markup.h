#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The sender's instructions on how a message may be answered: whether the input field is enabled
// and may submit, its input hints and placeholder, the data sent along with a typed answer, and
// answer buttons (handed on, shown nowhere). Every message entry carries one, read from the JSON
// object that comes with the message; QML reads it as a map. Nothing in the JSON form is required:
// a missing key, a value of the wrong kind and text that is no JSON object all fall back to the
// field's default. A value; any thread.
class ReplyMarkup
{
    Q_GADGET

public:
    // Bits: EnableReply is EnableInput and EnableSubmit together.
    enum ReplyFlag : int {
        None = 0,
        EnableInput = 1,
        EnableSubmit = 2,
        EnableReply = EnableInput | EnableSubmit,
        SingleUse = 4,
    };
    Q_DECLARE_FLAGS(ReplyFlags, ReplyFlag)
    Q_FLAG(ReplyFlags)

    struct Button
    {
        QString text;
        QByteArray callbackData;
    };

    static ReplyMarkup fromVariantMap(const QVariantMap &map);
    static ReplyMarkup fromJson(const QByteArray &json);
    // The five keys, every one present; the buttons as a list of maps with "text" and "callbackData".
    QVariantMap toVariantMap() const;
    // The map as an indented JSON object; byte arrays are written as strings.
    QByteArray toJson() const;

    QList<Button> buttons;
    // Qt::InputMethodHints as an integer.
    int inputMethodHints = 0;
    QString placeholderText;
    QByteArray callbackData;
    ReplyFlags flags = None;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReplyMarkup::ReplyFlags)
Q_DECLARE_METATYPE(ReplyMarkup)
