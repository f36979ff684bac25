#include "utils/input_validator.h"

#include "base/gui_affinity.h"
#include "core/utils/text/validation_utils.h"

#include <QRegularExpression>

bool InputValidator::containsExpression(const QString &subject, const QString &expression)
{
    return QRegularExpression(expression).match(subject).hasMatch();
}

void InputValidator::setFormat(Format format)
{
    GUI_THREAD_ONLY();
    if (format == format_)
        return;
    format_ = format;
    emit formatChanged();
    recompute();
}

void InputValidator::setInputText(const QString &text)
{
    GUI_THREAD_ONLY();
    if (text == inputText_)
        return;
    inputText_ = text;
    emit inputTextChanged();
    recompute();
}

InputValidator::Result InputValidator::validate(Format format, const QString &text)
{
    using CoreApi::ValidationUtils;
    switch (format) {
    case Username:
        return static_cast<Result>(ValidationUtils::checkUsername(text));
    case Email:
        return static_cast<Result>(ValidationUtils::checkEmail(text));
    case PhoneNumber:
        return static_cast<Result>(ValidationUtils::checkPhoneNumber(text));
    case DisplayName:
        return static_cast<Result>(ValidationUtils::checkDisplayName(text));
    }
    return Ok;
}

void InputValidator::recompute()
{
    const Result result = validate(format_, inputText_);
    if (result == result_)
        return;
    result_ = result;
    emit resultChanged();
}

#include "moc_input_validator.cpp"
