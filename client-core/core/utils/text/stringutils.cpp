#include "core/utils/text/stringutils.h"

#include <QByteArray>
#include <QFileInfo>

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

namespace {

// A null QString reads as "no value" to callers that check isNull(), so empty results are
// always the empty string.
QString emptyString()
{
    return QStringLiteral("");
}

struct SplitPath
{
    QString withoutSuffix;
    QString suffix;
};

SplitPath splitPath(const QString &path)
{
    const QFileInfo info(path);
    SplitPath result;
    result.withoutSuffix = info.path();
    if (!result.withoutSuffix.isEmpty() && !result.withoutSuffix.endsWith(QLatin1Char('/')))
        result.withoutSuffix += QLatin1Char('/');
    result.withoutSuffix += info.baseName();
    if (result.withoutSuffix.endsWith(QLatin1Char('.')))
        result.withoutSuffix.chop(1);
    result.suffix = info.completeSuffix();
    return result;
}

QString withSuffix(QString name, const QString &suffix)
{
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return name;
}

} // namespace

namespace stringutils {

QString reverse(const QString &text)
{
    if (text.isEmpty())
        return emptyString();
    QString result = text;
    std::reverse(result.begin(), result.end());
    return result;
}

QString removeWhitespace(const QString &text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    if (end == 0)
        return emptyString();
    return text.left(end);
}

QString randString(int length)
{
    if (length <= 0)
        return emptyString();
    // One byte more than needed, so that an odd length still has a digit to take.
    QByteArray bytes(length / 2 + 1, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()) != 1)
        return emptyString();
    return QString::fromLatin1(bytes.toHex().toUpper().left(length));
}

bool isNumber(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void trim(std::string &text)
{
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), isSpace));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), isSpace).base(), text.end());
}

QString nextSuitableNameForFile(const QString &path)
{
    SplitPath parts = splitPath(path);
    QString &name = parts.withoutSuffix;
    const int open = name.lastIndexOf(QLatin1Char('('));
    bool counted = false;
    if (name.endsWith(QLatin1Char(')')) && open >= 0) {
        const int numberLength = name.size() - open - 2;
        const int number = name.mid(open + 1, numberLength).toInt(&counted, 10);
        if (counted)
            name.replace(open + 1, numberLength, QString::number(qint64(number) + 1));
    }
    if (!counted)
        name += QLatin1String("(1)");
    return withSuffix(name, parts.suffix);
}

QString appendPostfix(const QString &path, char postfix)
{
    SplitPath parts = splitPath(path);
    parts.withoutSuffix += QLatin1Char(postfix);
    return withSuffix(parts.withoutSuffix, parts.suffix);
}

} // namespace stringutils
