// Arbitrary text through detection and the HTML processors: no crash, and every "<" in the result
// belongs to markup the renderer made, never to the input.
#include "core/utils/text/text_entity_utils.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QList<TextEntity> entities = TextEntityUtils::detectEntities(text, {});
    const QString html = TextEntityUtils::processText(
        text, entities,
        {TextEntityUtils::HtmlEscapeFunction, TextEntityUtils::HtmlUrlProcessingFunction,
         TextEntityUtils::HtmlEmailPhoneProcessingFunction, TextEntityUtils::HtmlCharacterFormatProcessingFunction});

    static const QRegularExpression markup(QStringLiteral(R"(<a href="[^"<>]*">|</a>|<b>|</b>|<i>|</i>|<br>)"));
    // A line feed becomes <br>, also inside a link target that spans one.
    QString rest = html;
    rest.remove(QStringLiteral("<br>"));
    rest.remove(markup);
    if (rest.contains(QLatin1Char('<'))) {
        std::fprintf(stderr, "unescaped markup in: %s\n",
                     QString(html).replace(QChar(0), QLatin1Char('@')).toUtf8().constData());
        std::abort();
    }
    return 0;
}
