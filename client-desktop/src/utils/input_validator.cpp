#include "utils/input_validator.h"

#include "base/gui_affinity.h"
#include "core/utils/text/validation_utils.h"

#include <QRegularExpression>
#include <QVector>

namespace {

constexpr uint kZeroWidthJoiner = 0x200D;
constexpr uint kVariationSelector16 = 0xFE0F;
constexpr uint kBlackFlag = 0x1F3F4;
constexpr uint kFirstTag = 0xE0020;
constexpr uint kCancelTag = 0xE007F;

bool isEmojiPart(uint c)
{
    // Skin tones are modifier symbols; the variation selector asks for the emoji form.
    return QChar::category(c) == QChar::Symbol_Other || (c >= 0x1F3FB && c <= 0x1F3FF) || c == kVariationSelector16;
}

// Control characters, and formatting characters (zero-width space, direction marks, the byte
// order mark, ...) that would make two names look the same or change how the text around them
// is drawn. Two kinds of formatting character are parts of one emoji and stay: the joiner
// between two emoji (a family, a profession) and the tags after the black flag (a region's flag).
bool holdsControlOrFormatting(const QString &text)
{
    const QVector<uint> points = text.toUcs4();
    for (int i = 0; i < points.size(); ++i) {
        const uint c = points.at(i);
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control)
            return true;
        if (category != QChar::Other_Format)
            continue;
        if (c == kZeroWidthJoiner && i > 0 && i + 1 < points.size() && isEmojiPart(points.at(i - 1))
            && QChar::category(points.at(i + 1)) == QChar::Symbol_Other)
            continue;
        if (c >= kFirstTag && c <= kCancelTag && i > 0
            && (points.at(i - 1) == kBlackFlag || (points.at(i - 1) >= kFirstTag && points.at(i - 1) < kCancelTag)))
            continue;
        return true;
    }
    return false;
}

} // namespace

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
        // The form's rule is stricter than the core's, which only knows a few control characters.
        if (holdsControlOrFormatting(text))
            return InvalidCharacters;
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
