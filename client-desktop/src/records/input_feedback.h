#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// What the chat's input is told while the user types: a text to show under it, its tone, and
// whether sending is allowed. QML reads it as a value; any thread, like any value.
struct InputFeedback
{
    Q_GADGET
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(FeedbackType type MEMBER type)
    Q_PROPERTY(bool enableSubmit MEMBER enableSubmit)

public:
    enum FeedbackType {
        None = 0,
        NormalMessage = 1,
        PositiveMessage = 2,
        NeutralMessage = 3,
        NegativeMessage = 4,
    };
    Q_ENUM(FeedbackType)

    QString text;
    FeedbackType type = None;
    bool enableSubmit = true;

    bool operator==(const InputFeedback &other) const
    {
        return text == other.text && type == other.type && enableSubmit == other.enableSubmit;
    }
    bool operator!=(const InputFeedback &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(InputFeedback)
