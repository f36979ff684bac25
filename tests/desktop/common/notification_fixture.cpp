/*
 * Hands the client root its services as callbacks returning this fixture's own members, and seeds
 * the fake core with one contact and one group for the messages to refer to.
 */
#include "notification_fixture.h"

#include "records/chat.h"
#include "text_entry.h"

NotificationFixture::NotificationFixture(const QString &storeName)
    : store(storeName, storeName)
    , root({nullptr,
            [this] { return &settings; },
            nullptr,
            nullptr,
            {},
            [this]() -> ICoreService * { return &core; },
            {},
            {},
            {},
            [this] { return &links; }})
{
    fixture.repositories().addContact(kAlice, QStringLiteral("Alice"));
    Chat *team = makeChat(kTeam, Chat::GroupChat, true);
    team->setName(QStringLiteral("Team"));
    fixture.repositories().addChat(team);
}

void NotificationFixture::addTexts(int count)
{
    // Ids run from 1 on each call; a count of 0 adds nothing.
    for (qint64 id = 1; id <= count; ++id)
        messages->addEntry(textEntry(id, kTeam, kAlice, QStringLiteral("message %1").arg(id)));
}
