#include "core/utils/text/text_entity_utils.h"

#include "core/utils/config/config.h"

#include <QRegularExpression>
#include <QVector>

namespace {

using Range = QPair<int, int>;

// Fewer units than this cannot hold anything the patterns accept.
constexpr int kMinimumMatchLength = 5;

struct Pass
{
    const QRegularExpression &pattern;
    TextEntity::Type type;
};

// Received text is the sender's to choose, so no part of a pattern may scan an unbounded stretch
// from every place it is tried, nor keep a group's repetitions open (each costs matcher stack, and
// running out of it loses every later match in the range). The user part of a link is bounded, a
// query value is a plain repeated class, and the query's pairs are never given back: nothing after
// them can fail, so the match is the same.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(
        QLatin1String("((?:http|https|smb|ftp|") + Config::internalScheme()
            + QLatin1String(
                R"()://|mailto:)((?:[^/: \t]{1,255}:)?[^/ \t@]{1,255}@)?[[:alnum:]\p{L}]{1}[[:word:]\p{L}\-.]{0,}[[:alnum:]\p{L}]{1,})"
                R"((:[[:digit:]]{1,5})?((/[[:word:]\p{L}\-./&()%+:\{\}\[\]]{1,})?[[:word:]\p{L}()/\{\}]{1,})?)"
                R"((\?([[:word:]\-]{1,}=[[:word:]\-~%$'()\*+=\p{L}()\{\}/!.,;:@?%]{0,})?)"
                R"((&{1,}[[:word:]\-]{1,}=[[:word:]\-~%$'()\*+=\p{L}()\{\}/!.,;:@?%]{0,}){0,}+)?)"
                R"((#[[:word:]\-~%$&'()\*+=\p{L}()\{\}/!.,;:@?]{0,})?)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &telephoneLinkPattern()
{
    static const QRegularExpression pattern(QLatin1String(R"(tel:\+[[:digit:]]{8,15})"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &phoneNumberPattern()
{
    static const QRegularExpression pattern(
        QLatin1String(R"(((?:[+][[:digit:]]{8,15})|(?:[+](?:[[:digit:]]{1,3} ?\([[:digit:]]{1,3}\) ?)?)"
                      R"([[:digit:]]{1,3}(?:[- ][[:digit:]]{1,6}){2,4})))"));
    return pattern;
}

// The local part is at most 64 units, as mail systems allow: the look-ahead gives up on a long run
// of name characters after 65 units instead of at the run's end, from every place in the run.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(
        QLatin1String(R"((?:(?=[[:alnum:]\-.+!%']{1,64}@)[[:alnum:]]{1,}(?:[-.\+!%'][[:alnum:]]{1,})*@)"
                      R"([[:alnum:]\p{L}]{1}[[:word:]\p{L}\-.]{0,}[[:alnum:]\p{L}]{1,}))"));
    return pattern;
}

// Whether any pattern could match in the text: a link needs the colon of its scheme, an address
// its at sign, a number its plus sign. Most texts have none of these and skip the passes.
bool mayHoldEntity(const QString &text)
{
    for (const QChar c : text) {
        const ushort unit = c.unicode();
        if (unit == ':' || unit == '@' || unit == '+')
            return true;
    }
    return false;
}

bool isBoundary(const QString &text, int position)
{
    if (position < 0 || position >= text.size())
        return true;
    const QChar c = text.at(position);
    return c.isSpace() || QLatin1String("\"':;.,!?|><+&*({[").contains(c);
}

int trimmedLength(const QString &text, int start, int length)
{
    static const QLatin1String trailing(".,!?:;<>\"'");
    static const QLatin1String closing(")}]");
    static const QLatin1String opening("({[");
    // Bracket counts are taken once and kept up to date (only closing brackets are ever dropped),
    // so that a match ending in a long run of closing brackets is trimmed in one walk.
    int closingCount[3] = {0, 0, 0};
    int openingCount[3] = {0, 0, 0};
    for (int i = start; i < start + length; ++i) {
        const QChar c = text.at(i);
        if (const int closer = closing.indexOf(c); closer >= 0)
            ++closingCount[closer];
        else if (const int opener = opening.indexOf(c); opener >= 0)
            ++openingCount[opener];
    }
    while (length > 0) {
        const QChar last = text.at(start + length - 1);
        if (const int bracket = closing.indexOf(last); bracket >= 0) {
            if (closingCount[bracket] <= openingCount[bracket])
                break;
            --closingCount[bracket];
        } else if (!trailing.contains(last)) {
            break;
        }
        --length;
    }
    return length;
}

// The text the patterns search. Unpaired surrogates become U+FFFD, which keeps every position and
// lets each search skip the matcher's own validity check: that check walks the whole rest of the
// range on every search, which made detection quadratic in the number of candidates.
QString searchableText(const QString &text)
{
    if (text.isValidUtf16())
        return text;
    QString copy = text;
    for (int i = 0; i < copy.size(); ++i) {
        const QChar c = copy.at(i);
        if (c.isHighSurrogate() && i + 1 < copy.size() && copy.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            copy[i] = QChar::ReplacementCharacter;
    }
    return copy;
}

// One pass over the free ranges. Each search sees only the units from p to the range's end.
QVector<Range> runPass(const QString &text, const Pass &pass, const QVector<Range> &ranges, QList<TextEntity> *result)
{
    QVector<Range> remaining;
    remaining.reserve(ranges.size());
    for (const Range &range : ranges) {
        const int s = range.first;
        const int e = range.second;
        Range current = range;
        int p = s;
        bool keep = true;
        while (current.second - p >= kMinimumMatchLength) {
            const QRegularExpressionMatch match
                = pass.pattern.match(text.midRef(p, current.second - p), 0, QRegularExpression::NormalMatch,
                                     QRegularExpression::DontCheckSubjectStringMatchOption);
            if (!match.hasMatch())
                break;
            const int h = p + match.capturedStart();
            const int n = qMax(match.capturedLength(), 1);
            const int m = trimmedLength(text, h, n);
            if (!isBoundary(text, h - 1) || !isBoundary(text, h + n) || m == 0) {
                // A rejected match moves p on by its length. Until p passes h every search would
                // find this same match again, so the steps up to there are taken at once.
                p += n * ((h - p) / n + 1);
                continue;
            }
            result->append(TextEntity(pass.type, h, h + m));
            if (h != s) {
                if (h + m != e) {
                    remaining.append(Range(p, h));
                    current = Range(h + m, e);
                } else {
                    current = Range(p, h);
                }
                p = h + m;
            } else if (m == e - s) {
                keep = false;
                break;
            } else {
                current = Range(h + m, e);
                p = h + m;
            }
        }
        if (keep)
            remaining.append(current);
    }
    return remaining;
}

QString processPiece(const QString &piece, const TextEntity &entity,
                     const QList<TextEntityUtils::ProcessorFunction> &processors)
{
    QString result = piece;
    for (const TextEntityUtils::ProcessorFunction processor : processors)
        result = processor(result, entity);
    return result;
}

} // namespace

QList<TextEntity> TextEntityUtils::detectEntities(const QString &text, const QList<TextEntity> &entities)
{
    QList<TextEntity> result = entities;
    TextEntity::sort(&result);
    if (!mayHoldEntity(text))
        return result;

    // The cursor follows each entity's own end, so units after a shorter nested entity are free.
    QVector<Range> ranges;
    int cursor = 0;
    for (const TextEntity &entity : qAsConst(result)) {
        if (!entity.fitsText(text.size()))
            continue;
        if (entity.begin > cursor)
            ranges.append(Range(cursor, entity.begin));
        cursor = entity.end;
    }
    if (cursor < text.size())
        ranges.append(Range(cursor, text.size()));

    const Pass passes[] = {
        {linkPattern(), TextEntity::InlineUrl},
        {telephoneLinkPattern(), TextEntity::InlineUrl},
        {phoneNumberPattern(), TextEntity::PhoneNumber},
        {emailPattern(), TextEntity::Email},
    };
    const QString searchable = searchableText(text);
    for (const Pass &pass : passes)
        ranges = runPass(searchable, pass, ranges, &result);

    TextEntity::sort(&result);
    return result;
}

QString TextEntityUtils::processText(const QString &text, const QList<TextEntity> &entities,
                                     const QList<ProcessorFunction> &processors)
{
    const TextEntity plain;
    QString result;
    int q = 0;
    for (const TextEntity &entity : entities) {
        if (!entity.fitsText(text.size()) || entity.begin < q)
            continue;
        if (q < entity.begin)
            result += processPiece(text.mid(q, entity.begin - q), plain, processors);
        result += processPiece(text.mid(entity.begin, entity.end - entity.begin), entity, processors);
        q = entity.end;
    }
    if (q < text.size() || entities.isEmpty())
        result += processPiece(text.mid(q), plain, processors);
    return result;
}

QString TextEntityUtils::makeHtmlReference(const QString &text, const QString &target)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}

QString TextEntityUtils::makeHtmlBold(const QString &text)
{
    return QStringLiteral("<b>%1</b>").arg(text);
}

QString TextEntityUtils::makeHtmlItalic(const QString &text)
{
    return QStringLiteral("<i>%1</i>").arg(text);
}

QString TextEntityUtils::HtmlEscapeFunction(const QString &piece, const TextEntity &)
{
    return piece.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

QString TextEntityUtils::HtmlUrlProcessingFunction(const QString &piece, const TextEntity &entity)
{
    switch (entity.type) {
    case TextEntity::TextUrl: {
        const QString target = entity.url();
        return isActiveLinkTarget(target) ? makeHtmlReference(piece, target.toHtmlEscaped()) : piece;
    }
    case TextEntity::InlineUrl:
        return isActiveLinkTarget(piece) ? makeHtmlReference(piece, piece) : piece;
    default:
        return piece;
    }
}

QString TextEntityUtils::HtmlEmailPhoneProcessingFunction(const QString &piece, const TextEntity &entity)
{
    switch (entity.type) {
    case TextEntity::Email:
        return makeHtmlReference(piece, QLatin1String("mailto:") + piece);
    case TextEntity::PhoneNumber: {
        static const QRegularExpression separators(QLatin1String(R"([- \(\)])"));
        return makeHtmlReference(piece, QLatin1String("tel:") + QString(piece).remove(separators));
    }
    default:
        return piece;
    }
}

QString TextEntityUtils::HtmlCharacterFormatProcessingFunction(const QString &piece, const TextEntity &entity)
{
    switch (entity.type) {
    case TextEntity::Bold:
        return makeHtmlBold(piece);
    case TextEntity::Italic:
        return makeHtmlItalic(piece);
    default:
        return piece;
    }
}

bool TextEntityUtils::isActiveLinkTarget(const QString &target)
{
    // The scheme must open the target exactly: anything before it (white space, control
    // characters) could make a viewer read a different scheme than the one checked here.
    static const QRegularExpression scheme(QLatin1String("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = scheme.match(target);
    if (!match.hasMatch())
        return false;
    const QString name = match.captured(1).toLower();
    return name == QLatin1String("http") || name == QLatin1String("https") || name == QLatin1String("mailto")
        || name == QLatin1String("tel") || name == Config::internalScheme().toLower();
}

namespace CoreApi {

bool haveContent(const QString &messageType)
{
    static const QStringList withoutContent {
        QStringLiteral("com.zorbel.textmessage"),    QStringLiteral("com.zorbel.textmessagewithpreview"),
        QStringLiteral("com.zorbel.minibubble"),     QStringLiteral("com.zorbel.stickermessage"),
        QStringLiteral("com.zorbel.contactmessage"), QStringLiteral("com.zorbel.removedmessage"),
    };
    return !messageType.isEmpty() && !withoutContent.contains(messageType)
        && !messageType.startsWith(QLatin1String("com.zorbel.service"));
}

} // namespace CoreApi
