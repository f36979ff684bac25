#include "entries/reply_markup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

namespace {

const QString kInputMethodHints = QStringLiteral("inputMethodHints");
const QString kFlags = QStringLiteral("flags");
const QString kPlaceholderText = QStringLiteral("placeholderText");
const QString kCallbackData = QStringLiteral("callbackData");
const QString kButtons = QStringLiteral("buttons");
const QString kText = QStringLiteral("text");

// An int as it stands; anything else converted, 0 when it does not convert ("x", a list).
int flagsValue(const QVariant &value)
{
    if (value.userType() == QMetaType::Int)
        return value.toInt();
    bool converted = false;
    const int number = value.toInt(&converted);
    return converted ? number : 0;
}

} // namespace

ReplyMarkup ReplyMarkup::fromVariantMap(const QVariantMap &map)
{
    ReplyMarkup markup;
    markup.inputMethodHints = map.value(kInputMethodHints).toInt();
    markup.flags = ReplyFlags(flagsValue(map.value(kFlags)));
    markup.placeholderText = map.value(kPlaceholderText).toString();
    markup.callbackData = map.value(kCallbackData).toByteArray();
    if (!map.contains(kButtons))
        return markup;
    const QVariantList buttons = map.value(kButtons).toList();
    for (const QVariant &element : buttons) {
        const QVariantMap button = element.toMap();
        markup.buttons.append({button.value(kText).toString(), button.value(kCallbackData).toByteArray()});
    }
    return markup;
}

ReplyMarkup ReplyMarkup::fromJson(const QByteArray &json)
{
    return fromVariantMap(QJsonDocument::fromJson(json).object().toVariantMap());
}

QVariantMap ReplyMarkup::toVariantMap() const
{
    QVariantList buttonList;
    for (const Button &button : buttons)
        buttonList.append(QVariantMap {{kText, button.text}, {kCallbackData, button.callbackData}});
    return {
        {kInputMethodHints, inputMethodHints}, {kFlags, int(flags)},   {kPlaceholderText, placeholderText},
        {kCallbackData, callbackData},         {kButtons, buttonList},
    };
}

QByteArray ReplyMarkup::toJson() const
{
    return QJsonDocument(QJsonObject::fromVariantMap(toVariantMap())).toJson(QJsonDocument::Indented);
}

#include "moc_reply_markup.cpp"
