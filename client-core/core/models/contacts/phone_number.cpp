#include "core/models/contacts/phone_number.h"

#include <QRegularExpression>

namespace zorbel::contacts {

namespace {

constexpr int kNationalDigits = 10;
constexpr int kTrunkPrefixedDigits = 11;
constexpr int kTrunkPrefix = 8;

const QString &defaultCountryPrefix()
{
    static const QString prefix = QStringLiteral("+7");
    return prefix;
}

} // namespace

QString normalizePhoneNumber(const QString &phone, bool international, bool *refused)
{
    static const QRegularExpression separators(QStringLiteral("[\\s|-]"));
    static const QRegularExpression number(QStringLiteral("^\\+?(?<code>\\d?)\\(?(?<prefix>\\d{3})\\)?(?<num>\\d*)"));
    if (refused)
        *refused = false;

    QString cleaned = phone;
    cleaned.remove(separators);
    const QChar first = cleaned.isEmpty() ? QChar() : cleaned.at(0);
    const QRegularExpressionMatch match = number.match(cleaned);
    if (!match.hasMatch())
        return {};
    QString digits = match.captured(QStringLiteral("code")) + match.captured(QStringLiteral("prefix"))
        + match.captured(QStringLiteral("num"));
    if (digits.isEmpty())
        return digits;

    if (international) {
        if (first == QLatin1Char('+'))
            return QLatin1Char('+') + digits;
        if (digits.size() == kTrunkPrefixedDigits && digits.at(0).digitValue() == kTrunkPrefix)
            return defaultCountryPrefix() + digits.mid(1);
        if (digits.size() == kNationalDigits)
            return defaultCountryPrefix() + digits;
        if (refused)
            *refused = true;
        return {};
    }
    if (digits.at(0).digitValue() == kTrunkPrefix)
        digits.remove(0, 1);
    return digits;
}

} // namespace zorbel::contacts
