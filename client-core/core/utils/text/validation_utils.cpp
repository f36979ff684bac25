#include "core/utils/text/validation_utils.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr int kMaxUsernameLength = 250;
constexpr int kMinUsernameLength = 3;
constexpr int kMaxEmailLength = 255;
constexpr int kMinEmailLength = 7;
constexpr int kMinEmailPartLength = 2;
constexpr int kMinTopLevelDomainLength = 2;
constexpr int kMaxPhoneLength = 16;
constexpr int kMinPhoneLength = 9; // "+" and eight digits
constexpr int kMinDisplayNameLength = 3;
constexpr int kMaxDisplayNameLength = 50;
constexpr int kMaxChatNameLength = 50;

// The expressions are shared by every thread. Compiling them inside the guarded static
// initialisation means later matches only read them.
QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

const QRegularExpression &usernameExpression()
{
    static const QRegularExpression expression = compiled(QStringLiteral("^[[:alpha:]]([[:alnum:]._]*[[:alnum:]]+$)?"));
    return expression;
}

const QRegularExpression &emailLocalPartExpression()
{
    static const QRegularExpression expression = compiled(QStringLiteral("^[[:alnum:]._%+-]+$"));
    return expression;
}

const QRegularExpression &emailDomainExpression()
{
    // The point before ")*" is unescaped on purpose and accepts any character there; escaping it
    // would change which addresses are accepted.
    static const QRegularExpression expression
        = compiled(QStringLiteral("^[[:alnum:]-]+\\.(?:[[:alnum:]-]{1,}.)*[[:alpha:]]{2}[[:alnum:]-]*$"));
    return expression;
}

// \v is PCRE's vertical white space class: besides LF, VT, FF and CR it takes NEL and the
// Unicode line and paragraph separators, none of which may end up inside a shown name.
const QRegularExpression &forbiddenDisplayNameExpression()
{
    static const QRegularExpression expression = compiled(QStringLiteral("\\a|\\f|\\n|\\r|\\t|\\v"));
    return expression;
}

QString withoutForbiddenCharacters(const QString &displayName)
{
    return QString(displayName).remove(forbiddenDisplayNameExpression()).simplified();
}

bool isPhoneDigit(QChar c)
{
    if (c.unicode() < 0x80)
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // Numbers typed on a non-Latin keyboard (Arabic-Indic, Devanagari, ...) are accepted too.
    return c.isNumber();
}

} // namespace

namespace CoreApi {

int ValidationUtils::checkUsername(const QString &username)
{
    if (username.isEmpty())
        return TooShort;
    if (username.size() > kMaxUsernameLength)
        return TooLong;
    const QRegularExpressionMatch match = usernameExpression().match(username);
    // The optional group lets the expression match a prefix, so only a match of the whole name counts.
    if (!match.hasMatch() || match.capturedLength(0) != username.size())
        return Invalid;
    if (username.size() < kMinUsernameLength)
        return TooShort;
    return Valid;
}

int ValidationUtils::checkEmail(const QString &email)
{
    const QString address = email.trimmed();
    if (address.size() < kMinEmailLength)
        return TooShort;
    const QLatin1Char at('@');
    if (!address.contains(at) || !address.contains(QLatin1Char('.')))
        return TooShort;
    if (address.count(at) > 1)
        return Invalid;
    if (address.size() > kMaxEmailLength)
        return TooLong;
    if (address.contains(QLatin1String("..")))
        return Invalid;

    const int atIndex = address.indexOf(at);
    const QString localPart = address.left(atIndex);
    const QString domain = address.mid(atIndex + 1);
    if (localPart.size() < kMinEmailPartLength || domain.size() < kMinEmailPartLength)
        return TooShort;
    const QStringList labels = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 2 || labels.last().size() < kMinTopLevelDomainLength)
        return TooShort;
    if (!emailLocalPartExpression().match(localPart).hasMatch())
        return Invalid;
    if (!emailDomainExpression().match(domain).hasMatch())
        return Invalid;
    return Valid;
}

int ValidationUtils::checkPhoneNumber(const QString &phone)
{
    if (phone.isEmpty())
        return TooShort;
    if (!phone.startsWith(QLatin1Char('+')))
        return Invalid;
    if (phone.size() < kMinPhoneLength)
        return TooShort;
    if (phone.size() > kMaxPhoneLength)
        return TooLong;
    for (int i = 1; i < phone.size(); ++i) {
        if (!isPhoneDigit(phone.at(i)))
            return Invalid;
    }
    return Valid;
}

int ValidationUtils::checkDisplayName(const QString &displayName)
{
    if (displayName.contains(forbiddenDisplayNameExpression()))
        return Invalid;
    const int length = withoutForbiddenCharacters(displayName).size();
    if (length < kMinDisplayNameLength)
        return TooShort;
    if (length <= kMaxDisplayNameLength)
        return Valid;
    return TooLong;
}

QString ValidationUtils::cleanupDisplayName(const QString &displayName)
{
    if (displayName.isEmpty())
        return QString();
    return withoutForbiddenCharacters(displayName).left(kMaxDisplayNameLength);
}

} // namespace CoreApi

namespace validations {

using CoreApi::ValidationUtils;

bool checkEmail(const QString &email)
{
    return ValidationUtils::checkEmail(email) == ValidationUtils::Valid;
}

bool checkPhone(const QString &phone)
{
    return ValidationUtils::checkPhoneNumber(phone) == ValidationUtils::Valid;
}

bool checkLogin(const QString &login)
{
    return !checkEmail(login) && !checkPhone(login) && ValidationUtils::checkUsername(login) == ValidationUtils::Valid;
}

bool checkPassword(const QString &password)
{
    return !password.isEmpty();
}

bool checkChatName(const QString &chatName)
{
    return !chatName.isEmpty() && chatName.size() <= kMaxChatNameLength;
}

} // namespace validations
