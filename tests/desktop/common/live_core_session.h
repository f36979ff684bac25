#pragma once

#include "headless_processes.h"
#include "real_core_profile.h"
#include "services/account_service.h"
#include "services/contact_service.h"
#include "services/container_service.h"
#include "services/registration_service.h"
#include "settings/client_features.h"

#include "core/api_generated_interface.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

// The real core against a test service of its own, with the services wired as the root wires
// them. Test thread.
struct LiveCoreSession
{
    // False, with the reason, when the service or the core did not come up.
    bool bringUp(QString *failure)
    {
        if (!service.start(state.path())) {
            *failure = service.errorText();
            return false;
        }
        profile = std::make_unique<RealCoreProfile>(service.port());
        core = profile->core();
        core->startCore(CoreApi::OpResultDelegate());
        if (!core->isCoreStarted()) {
            *failure = QStringLiteral("the core did not start");
            return false;
        }
        auto api = core;
        container = std::make_unique<ContainerService>([api] { return api->getContainerManager(); });
        accounts = std::make_unique<AccountService>([api] { return api->createAccountManager(); },
                                                    [api] { return api->serviceInfo(); });
        contacts = std::make_unique<ContactService>([api] { return api->createContactsManager(); }, &features);
        registration
            = std::make_unique<RegistrationService>(accounts.get(), container.get(), [this] { return contacts.get(); });
        QObject::connect(container.get(), &ContainerService::containerOpened, accounts.get(),
                         &AccountService::scheduleAccountStateUpdate);
        ContactService *own = contacts.get();
        QObject::connect(accounts.get(), &AccountService::accountStateChanged, own,
                         [own](CoreApi::AccountStateResult s) {
                             own->setSelfContactIdAvailable(s != CoreApi::AccountStateResult::NoAccountPresent);
                         });
        accounts->start();
        contacts->start();
        return true;
    }

    // Signs the core up as a new login with a named profile, through the services as the wizard
    // drives them -> whether the account became ready (failure says where not).
    bool signUp(const QString &login, const QString &password, QString *failure)
    {
        QSignalSpy profileNeeded(registration.get(), &RegistrationService::profileSetupRequired);
        QSignalSpy completed(registration.get(), &RegistrationService::authorizationCompleted);
        const auto step = [failure](bool done, const char *what) {
            if (!done)
                *failure = QString::fromLatin1(what);
            return done;
        };
        registration->activate();
        if (!step(QTest::qWaitFor([this] { return container->isContainerOpened(); }, 60000), "no open container"))
            return false;
        registration->signUp(login, password);
        if (!step(QTest::qWaitFor(
                      [&] {
                          return profileNeeded.count() == 1 && contacts->selfContactId() != 0 && !registration->busy();
                      },
                      kAnswerMs),
                  "no account"))
            return false;
        registration->submitProfile(login, QUrl());
        return step(QTest::qWaitFor([&] { return completed.count() == 1; }, kAnswerMs), "no ready account");
    }

    static constexpr int kAnswerMs = 30000;

    ~LiveCoreSession()
    {
        if (accounts)
            accounts->stop();
        if (core)
            core->stopCore(CoreApi::OpResultDelegate());
        registration.reset();
        contacts.reset();
        accounts.reset();
        container.reset();
        core.reset();
    }

    QTemporaryDir state;
    zorbel::test::E2eService service;
    std::unique_ptr<RealCoreProfile> profile;
    std::shared_ptr<CoreApi::ApiGeneratedInterface> core;
    ClientFeatures features;
    std::unique_ptr<ContainerService> container;
    std::unique_ptr<AccountService> accounts;
    std::unique_ptr<ContactService> contacts;
    std::unique_ptr<RegistrationService> registration;
};

// The session's core signed up as a new user, and a headless client of another new user with a
// single chat open to her, on the session's service. Test thread.
struct LiveChatWithPeer
{
    // False, with the reason, when any of it did not come up.
    bool bringUp(QString *failure)
    {
        if (!session.bringUp(failure))
            return false;
        const QString suffix = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
        user = QStringLiteral("alice") + suffix;
        if (!session.signUp(user, kPassword, failure))
            return false;
        peer
            = std::make_unique<zorbel::test::E2eClient>(QStringLiteral("bob"), peerDir.filePath(QStringLiteral("bob")));
        if (!peer->startAgainst(session.service, 200)
            || peer->signUp(QStringLiteral("bob") + suffix, kPassword, 60000) != 0) {
            *failure = peer->errorText();
            return false;
        }
        peerChat = peer->openChat(user);
        if (peerChat == 0)
            *failure = peer->errorText();
        return peerChat != 0;
    }

    // The peer's text in its chat with the user -> whether it was sent.
    bool send(const QString &text, const QString &mention = QString())
    {
        QJsonObject fields {{QStringLiteral("chat"), double(peerChat)}, {QStringLiteral("text"), text}};
        if (!mention.isEmpty())
            fields.insert(QStringLiteral("mention"), mention);
        return !peer->command(zorbel::test::op("send", fields)).isEmpty();
    }

    ~LiveChatWithPeer()
    {
        if (peer)
            peer->quit();
    }

    inline static const QString kPassword = QStringLiteral("Secret1x");

    LiveCoreSession session;
    QString user;
    QTemporaryDir peerDir;
    std::unique_ptr<zorbel::test::E2eClient> peer;
    qint64 peerChat = 0;
};
