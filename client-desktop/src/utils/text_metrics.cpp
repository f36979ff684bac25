/*
 * Keeps a text, a font and an elide setting, and computes each measure from them when asked. A
 * setter stores its value before it signals, so a handler that reads back gets new figures.
 * getWords wraps its own input, not the stored text, and measures through the virtual
 * getStringWidth and getEnding, while the other measures ask metrics_ directly.
 */
#include "utils/text_metrics.h"

#include "base/gui_affinity.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr double kLastLineExtra = 4;

} // namespace

// font_ is declared before metrics_ and so is built first; with the members swapped, metrics_
// would read an unbuilt font.
TextMetrics::TextMetrics(QObject *parent) : QObject(parent), metrics_(font_)
{ }

void TextMetrics::setFont(const QFont &font)
{
    GUI_THREAD_ONLY();
    if (font == font_)
        return;
    font_ = font;
    // The metrics keep the font they were made from, so they are rebuilt before the signals, whose
    // handlers may measure at once.
    metrics_ = QFontMetricsF(font_);
    emit fontChanged();
    emit metricsChanged();
}

void TextMetrics::setText(const QString &text)
{
    GUI_THREAD_ONLY();
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
    emit metricsChanged();
}

void TextMetrics::setElide(Qt::TextElideMode elide)
{
    GUI_THREAD_ONLY();
    if (elide == elide_)
        return;
    elide_ = elide;
    emit elideChanged();
    emit metricsChanged();
}

void TextMetrics::setElideWidth(double elideWidth)
{
    GUI_THREAD_ONLY();
    if (!(elideWidth != elideWidth_))
        return;
    elideWidth_ = elideWidth;
    emit elideWidthChanged();
    emit metricsChanged();
}

double TextMetrics::advanceWidth() const
{
    double widest = 0;
    const QStringList lines = text_.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics_.horizontalAdvance(line));
    return widest;
}

double TextMetrics::lastLineAdvanceWidth() const
{
    if (text_.isEmpty())
        return 0;
    // Without a line feed lastIndexOf gives -1, so the cut starts at 0 and takes the whole text;
    // with "ab", a line feed and "cd" it finds 2 and measures from 3.
    double width = metrics_.horizontalAdvance(text_.mid(text_.lastIndexOf(QLatin1Char('\n')) + 1));
    fixupWidth(&width);
    return width;
}

QRectF TextMetrics::boundingRect() const
{
    return metrics_.boundingRect(text_);
}

double TextMetrics::width() const
{
    return boundingRect().width();
}

double TextMetrics::height() const
{
    return boundingRect().height();
}

QRectF TextMetrics::tightBoundingRect() const
{
    return metrics_.tightBoundingRect(text_);
}

QString TextMetrics::elidedText() const
{
    return metrics_.elidedText(text_, elide_, elideWidth_, 0);
}

QSizeF TextMetrics::size() const
{
    // Breaks the text at line feeds, unlike boundingRect(), which takes them as ordinary
    // characters.
    return metrics_.size(0, text_);
}

QString TextMetrics::getWords(double maxWidth, const QString &input, int maxLines, double lastLineExtraCut) const
{
    QString result;
    // Leaves single blanks between words and none at the ends, so that pos below is 0, on a
    // separating blank, or at the end of the text.
    const QString text = input.simplified();
    const QString ending = getEnding();
    const double endingWidth = getStringWidth(ending);
    if (maxLines < 1)
        return result;

    const QChar blank(QLatin1Char(' '));
    int pos = 0;
    QString line;
    double available = maxWidth;
    // An empty line at the very start leaves no trace; after a kept line it leaves a line feed.
    const auto emitLine = [&result, &line] {
        if (result.isEmpty())
            result = line;
        else
            result += QLatin1Char('\n') + line;
        line.clear();
    };

    // With one unit per character, maxWidth 10 and two lines, "one two three four five" gives "one
    // two" (with "three" it would be 13), then "three ...": the rest needs 15, "three" and the
    // mark take 9, "three four" and the mark would take 14.
    for (int index = 0; index < maxLines; ++index) {
        const bool lastLine = index == maxLines - 1;
        if (lastLine) {
            QString rest = text.mid(pos);
            if (rest.startsWith(blank))
                rest.remove(0, 1);
            available -= lastLineExtraCut;
            if (getStringWidth(rest) <= available) {
                line = rest;
                emitLine();
                return result;
            }
        }
        for (;;) {
            if (pos >= text.size()) {
                emitLine();
                return result;
            }
            int end = text.indexOf(blank, pos + 1);
            if (end < 0)
                end = text.size();
            // Every word but the text's first carries its separating blank in front.
            QString word = text.mid(pos, end - pos);
            if (line.isEmpty() && word.startsWith(blank))
                word.remove(0, 1);
            const double width = getStringWidth(line + word);
            if (lastLine && end < text.size()) {
                if (width + endingWidth <= available) {
                    line += word;
                    pos = end;
                    continue;
                }
                line += ending;
                emitLine();
                return result;
            }
            if (width <= available) {
                line += word;
                pos = end;
                continue;
            }
            if (lastLine) {
                // The final word does not fit: the words before it left room for the mark, and a
                // cut text always shows that it was cut.
                line += ending;
                emitLine();
                return result;
            }
            // pos stays at the word that did not fit, so the next line starts with it. A word
            // wider than a full line is carried down this way to the last one.
            emitLine();
            break;
        }
    }
    return result;
}

double TextMetrics::getStringWidth(const QString &text) const
{
    return metrics_.horizontalAdvance(text);
}

QString TextMetrics::getEnding() const
{
    return QStringLiteral(" ...");
}

void TextMetrics::fixupWidth(double *width) const
{
    if (*width > 0)
        *width += kLastLineExtra;
}

#include "moc_text_metrics.cpp"
