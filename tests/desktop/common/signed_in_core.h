#pragma once

#include "headless_processes.h"

#include "core/api_generated_interface.h"
#include "core/rtaudio/platform_audio_plug.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class PlatformInterfaceLinux;

// The desktop's integration tests' account: the process's one real core, made by the API root on a
// temporary profile and pointed at a test service of its own (tests/peer/service.py), with its
// container open and an account signed up by login, named and published, in state Ready, as the
// wizard leaves a new user. The desktop's services and repositories are made over api(); headless
// clients started against service() are the other users. restart() makes the core again on the
// same profile, as the program's next start does. The destructor releases the core and stops the
// service: whoever else held the core must have let go by then.
// Test (GUI) thread; its waits run the thread's events.
class SignedInCore
{
public:
    // Every wait for the core's or the service's answer fails after this.
    static constexpr int kAnswerMs = 30000;

    // The core's sound device is the plug's, the default without one; a restart keeps it.
    explicit SignedInCore(std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug = nullptr);
    ~SignedInCore();

    SignedInCore(const SignedInCore &) = delete;
    SignedInCore &operator=(const SignedInCore &) = delete;

    // Starts the service and the core and signs the account up. False when a step failed, then
    // failure() says which. With certifiedCalls the service hands its root certificate over at
    // each login (E2eService::handOverRootCertificate), as calls between the users need.
    bool bringUp(bool certifiedCalls = false);
    QString failure() const { return failure_; }

    // The core while it is up; empty after a failed bring-up or restart.
    std::shared_ptr<CoreApi::ApiGeneratedInterface> api() const { return api_; }
    zorbel::test::E2eService &service() { return service_; }

    QString login() const;
    QString password() const;
    // The profile's name as the account published it.
    QString displayName() const;
    // The account's own contact id in this core.
    qint64 selfContactId() const { return selfContactId_; }
    QString profilePath() const;
    // A fresh directory under the fixture's own, e.g. for a headless client's profile.
    QString newDirectory(const QString &name) const;

    // A headless client under the fixture's directory, started against the service and signed up
    // by that login (its password is password()); null when it did not come up, failure() says why.
    // With a capture or a playback file its sound device is those WAV files (E2eClient::setAudioFiles).
    std::unique_ptr<zorbel::test::E2eClient> signedUpClient(const QString &login, const QString &captureFile = {},
                                                            const QString &playbackFile = {});

    // The client makes a group with the account as its other member and sends the first text
    // into it, by which the account learns of the group -> the client's id of the group, 0 when a
    // step was refused, failure() says why.
    qint64 groupStartedBy(zorbel::test::E2eClient &client, const QString &name, const QString &firstText);

    // Takes the core down and makes a new one on the same profile: started, its container opened
    // with the default password and the account Ready again. Everything made over the old api()
    // (services, repositories, area pointers) must have let go before; they are made again over
    // the new one. False when a step failed, then failure() says which.
    bool restart();
    // The same, opening the container with a password of the user's; a refused open leaves no
    // core up, and openResult() says what the container answered.
    bool restart(const QString &containerPassword);
    int openResult() const { return openResult_; }
    // Takes the core down and makes a new one on a new, empty profile, which signs in to the same
    // account by its login and password, as a second device of the user's does: started, its
    // container made and opened with the default password, the account Ready, the sign-in
    // answered Ok. The same rules as restart(); profilePath() is the new profile's afterwards.
    bool signInOnNewProfile();

private:
    bool fail(const QString &why);
    // Makes the core on the profile, starts it and opens (or first makes) its container.
    bool startCore(const QString &containerPassword);
    bool signUp();
    bool signIn();
    // Names the own contact, publishes it and waits for the account to be Ready.
    bool nameAndPublish();
    bool awaitReady();

    QTemporaryDir root_;
    zorbel::test::E2eService service_;
    const std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug_;
    std::shared_ptr<PlatformInterfaceLinux> platform_;
    std::shared_ptr<CoreApi::ApiGeneratedInterface> api_;
    qint64 selfContactId_ = 0;
    // How many profiles signed in after the first: the profile's folder is "core", then "core-1"...
    int laterProfiles_ = 0;
    int openResult_ = -1;
    QString failure_;
};
