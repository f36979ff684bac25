#pragma once

#include <QObject>
#include <QString>

// Validates what a form field holds against one of four formats with the core's rules, and
// publishes the result for QML to bind to. GUI thread; the static members from any thread.
class InputValidator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Format format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(Result result READ result NOTIFY resultChanged)

public:
    enum Format : int { Username = 0, Email = 1, PhoneNumber = 2, DisplayName = 3 };
    Q_ENUM(Format)
    // The core's numbering of its checks' results.
    enum Result : int { Ok = 0, TooShort = 1, TooLong = 2, InvalidCharacters = 3 };
    Q_ENUM(Result)

    using QObject::QObject;

    Format format() const { return format_; }
    QString inputText() const { return inputText_; }
    Result result() const { return result_; }

    // Whether the pattern matches anywhere in the subject; the password rules ask for an upper-case
    // letter, a lower-case letter and a character that is no letter this way.
    Q_INVOKABLE static bool containsExpression(const QString &subject, const QString &expression);

public slots:
    void setFormat(Format format);
    void setInputText(const QString &text);
    // A format outside the four accepts everything.
    static Result validate(Format format, const QString &text);

signals:
    void formatChanged();
    void inputTextChanged();
    void resultChanged();

private:
    void recompute();

    Format format_ = Username;
    QString inputText_;
    // Before any text: an empty field is too short in every format that has a minimum.
    Result result_ = TooShort;
};
