/*
 * Fills the placeholders of a style sheet template with values read from a QML object and keeps
 * the resulting text. setupProperties() has to come first: until it has copied the values, css()
 * returns empty text and composes nothing. The first read after that composes the sheet, and later
 * reads return the kept text. If the template cannot be opened the text stays empty, so the next
 * read tries again.
 */
#include "css_utils.h"

#include <QFile>
#include <QRegularExpression>
#include <QVariant>

#include <utility>
#include <vector>

QString CssUtils::cssPath_ = QStringLiteral(":/qml/imports/com/desktop/target/WebEngineView.css");
QString CssUtils::fontsDir_ = QStringLiteral(":/qml/imports/com/desktop/target/fonts");
const QString CssUtils::defaultFontExtension_ = QStringLiteral("ttf");

CssUtils::CssUtils(QObject *parent) : QObject(parent)
{ }

QString CssUtils::css()
{
    if (!configured_)
        return {};
    if (css_.isEmpty())
        composeCss();
    return css_;
}

void CssUtils::setupProperties(QObject *style)
{
    if (configured_ || style == nullptr)
        return;
    configured_ = true;
    // A property the object lacks reads as an invalid QVariant and so as empty text, which simply
    // removes its placeholder. Only the font extension has a fallback.
    const auto read = [style](const char *name) { return style->property(name).toString(); };
    viewVerticalPadding_ = read("viewVerticalPadding");
    viewHorizontalPadding_ = read("viewHorizontalPadding");
    viewMaxWidth_ = read("viewMaxWidth");
    mainTextColor_ = read("mainTextColor");
    mainBackgroundColor_ = read("mainBackgroundColor");
    selectionTextColor_ = read("selectionTextColor");
    selectionBackgroundColor_ = read("selectionBackgroundColor");
    scrollbarColor_ = read("scrollbarColor");
    scrollbarHoveredColor_ = read("scrollbarHoveredColor");
    smallRadius_ = read("smallRadius");
    largePadding_ = read("largePadding");
    h1FontSize_ = read("h1FontSize");
    font_ = read("font");
    fontExtension_ = read("fontExtension");
    if (fontExtension_.isEmpty())
        fontExtension_ = defaultFontExtension_;
}

void CssUtils::composeCss()
{
    QFile file(cssPath_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString css = QString::fromUtf8(file.readAll());
    // The closing brace is part of each key, so "${FONT}" does not match inside "${FONT_SOURCE}".
    const std::vector<std::pair<const char *, QString>> values {
        {"${VIEW_VERTICAL_PADDING}", viewVerticalPadding_},
        {"${VIEW_HORIZONTAL_PADDING}", viewHorizontalPadding_},
        {"${VIEW_MAX_WIDTH}", viewMaxWidth_},
        {"${MAIN_TEXT_COLOR}", mainTextColor_},
        {"${MAIN_BACKGROUND_COLOR}", mainBackgroundColor_},
        {"${SELECTION_TEXT_COLOR}", selectionTextColor_},
        {"${SELECTION_BACKGROUND_COLOR}", selectionBackgroundColor_},
        {"${SCROLLBAR_COLOR}", scrollbarColor_},
        {"${SCROLLBAR_HOVERED_COLOR}", scrollbarHoveredColor_},
        {"${SMALL_RADIUS}", smallRadius_},
        {"${LARGE_PADDING}", largePadding_},
        {"${H1_FONT_SIZE}", h1FontSize_},
        {"${P_FONT_SIZE}", pFontSize_},
        {"${FONT}", font_},
        {"${FONT_SOURCE}", fontSource()},
    };
    for (const auto &value : values)
        css.replace(QLatin1String(value.first), value.second);
    // Runs after the filling, so whitespace inside the values goes as well. The template has to
    // keep its meaning without any; the base64 text has none to lose.
    css.remove(QRegularExpression(QStringLiteral("(\\r|\\n|\\s)")));
    // Set before the signal, so that a binding which reads css() at once gets this text.
    css_ = css;
    emit cssChanged();
}

// Font "Sans" with extension "ttf" reads "Sans-Regular.ttf" in fontsDir_. A face that cannot be
// opened gives a data URL with an empty payload, and the rest of the sheet is still composed.
QString CssUtils::fontSource() const
{
    QFile face(fontsDir_ + QLatin1Char('/') + font_ + QStringLiteral("-Regular.") + fontExtension_);
    const QByteArray data = face.open(QIODevice::ReadOnly) ? face.readAll() : QByteArray();
    return QStringLiteral("url(data:application/x-font-") + fontExtension_ + QStringLiteral(";charset=utf-8;base64,")
        + QString::fromLatin1(data.toBase64()) + QLatin1Char(')');
}

#include "moc_css_utils.cpp"
