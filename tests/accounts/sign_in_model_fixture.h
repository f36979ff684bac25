#pragma once

// A real account model over the world of sign_in_task_fixture.h: the storages it reads in the same
// container, a scripted platform, a state dispatcher and a clock the test sets.

#include "core/models/accounts/accounts_model.h"
#include "core/state_dispatcher.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/utils/clock.h"
#include "fake_platform.h"
#include "sign_in_task_fixture.h"

class TestClock final : public zorbel::Clock
{
public:
    QDateTime currentDateTimeUtc() const override { return now; }
    QDateTime now = QDateTime::currentDateTimeUtc();
};

class SignInModelFixture : public SignInTaskFixture
{
public:
    SignInModelFixture()
        : cachedCertificates(std::make_shared<CoreApi::LocalCachedCertificatesStorage>(nullptr, container.database()))
        , chats(std::make_shared<ChatsLocalStorage>(nullptr, container.database()))
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , platform(std::make_shared<FakePlatform>(container.directory()))
        , clock(std::make_shared<TestClock>())
    {
        storesReady_ = cachedCertificates->initialize() && chats->initialize();
    }

    ~SignInModelFixture()
    {
        if (model)
            model->deinitialize();
    }

    bool isReady() const { return storesReady_ && SignInTaskFixture::isReady(); }

    // Made and initialized on the calling thread; false when it did not come up.
    bool makeModel()
    {
        model = std::make_shared<AccountsModel>(nullptr, platform, storage, settings, fake, cachedCertificates, chats,
                                                dispatcher, nullptr);
        model->setClock(clock);
        model->setDisconnectTimeout(5000);
        return model->initialize();
    }

    // A registered account with a published name and one key set per state, oldest first; each set
    // is (login pair, encryption pair) with the reqId 1, 2, ... in that order.
    QList<QPair<KeyPair, KeyPair>> seedAccount(const QList<CoreApi::CertificateState> &states,
                                               const QDateTime &notAfter)
    {
        storage->upsertAccount(7, QStringLiteral("Alice"), device, CoreApi::CredentialType::Username);
        storage->setAccountNamePublished();
        QList<QPair<KeyPair, KeyPair>> sets;
        for (int i = 0; i < states.size(); ++i) {
            const KeyPair login = ca.makeKeyPair(notAfter, i + 1, states.at(i));
            const KeyPair encryption = ca.makeKeyPair(notAfter, i + 1, states.at(i));
            storage->updateAccountKeysAndCertificates(login.privateKey, encryption.privateKey, login.certificate,
                                                      encryption.certificate, i + 1);
            sets.append({login, encryption});
        }
        for (int i = 0; i < states.size(); ++i)
            storage->updateAccountKeysAndCertsState(i + 1, states.at(i));
        return sets;
    }

    // The stored state of each set by reqId 1, 2, ...
    QList<CoreApi::CertificateState> storedStates() const
    {
        QMap<qint64, CoreApi::CertificateState> byId;
        for (const KeyPair &pair : storedLoginPairs())
            byId.insert(pair.reqId, pair.state);
        return byId.values();
    }

    const CoreApi::DeviceIdent device {0x1a2b, QStringLiteral("Desk"), QByteArrayLiteral("unique")};
    std::shared_ptr<CoreApi::LocalCachedCertificatesStorage> cachedCertificates;
    std::shared_ptr<ChatsLocalStorage> chats;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakePlatform> platform;
    std::shared_ptr<TestClock> clock;
    std::shared_ptr<AccountsModel> model;

private:
    bool storesReady_ = false;
};
