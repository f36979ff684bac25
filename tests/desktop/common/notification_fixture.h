#pragma once

#include "contact_list_fixture.h"
#include "counting_core_service.h"
#include "fake_message_repository.h"
#include "links/app_link_service.h"
#include "preferences_store.h"
#include "scoped_client_root.h"
#include "settings/application_settings.h"

#include <QString>

// What the popups and the tray icon reach of the application: the preferences on a store of the
// test's own, the link service and a core service, handed over as the application root hands its
// own; the fake core's chat and contact repositories with Alice (50, loaded) and the group chat 7
// "Team"; the fake message repository. Test thread.
class NotificationFixture
{
public:
    static constexpr qint64 kAlice = 50;
    static constexpr qint64 kTeam = 7;

    explicit NotificationFixture(const QString &storeName);

    NotificationFixture(const NotificationFixture &) = delete;
    NotificationFixture &operator=(const NotificationFixture &) = delete;

    // Text messages 1 to count of the group from Alice, reading "message <id>".
    void addTexts(int count);

    PreferencesStore store;
    ApplicationSettings settings;
    AppLinkService links;
    CountingCoreService core;
    ScopedClientRoot root;
    ContactListFixture fixture;
    RegisteredMessageRepository messages;
};
