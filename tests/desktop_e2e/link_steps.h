#pragma once

// What the link roads through a desktop's QML share: the chat the window shows, a link in a shown
// text and a click on it as a person clicks a link, and a group's join link as the service hands it
// out. GUI thread.

#include "road_steps.h"

#include <QQuickItem>
#include <QTest>
#include <QUrl>

namespace link_steps {

using road_steps::itemsNamed;
using road_steps::shownChat;
using road_steps::shownTimeline;

// The shown message text that holds the link (the application's join link by default), or null.
inline QQuickItem *linkText(const ProgramOverCore &program, const QString &link = QStringLiteral("opench"))
{
    for (QQuickItem *text : itemsNamed(shownTimeline(program), QStringLiteral("messageEntryText.text"))) {
        if (text->property("text").toString().contains(link))
            return text;
    }
    return nullptr;
}

// Clicks the text's character at that plain-text position, as a person clicks a link.
inline bool clickCharacter(ProgramOverCore &program, QQuickItem *text, int position)
{
    QRectF box;
    if (!QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, position)))
        return false;
    const QPointF at = text->mapToScene(box.center() + QPointF(2, 0));
    QTest::mouseClick(program.scene.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    return true;
}

// The group's join link as the service hands it out, https://join.<domain>/<chat>/<key>, and the
// application's own form of it.
struct JoinLink
{
    QString page;
    QString chat;
    QString key;

    QString deepLink() const { return QStringLiteral("zorbel://opench?chid=%1&key=%2").arg(chat, key); }
};

inline JoinLink joinLinkOf(E2eClient &member, qint64 group)
{
    JoinLink link;
    link.page = member.command(op("join_url", {{QStringLiteral("chat"), double(group)}}), zorbel::test::kStallMs)
                    .value(QStringLiteral("url"))
                    .toString();
    const QStringList parts = QUrl(link.page).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    link.chat = parts.value(0);
    link.key = parts.value(1);
    return link;
}

} // namespace link_steps
