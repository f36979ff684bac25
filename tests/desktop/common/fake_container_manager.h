#pragma once

#include "core/container_generated_interface.h"
#include "fake_core_object.h"

// The container manager as the desktop sees it. Told nothing, there is no container, an open
// answers Ok, an open by PIN WrongPass and a creation Created. Lives on the kit's worker thread.
class FakeContainerManager : public CoreApi::ContainerGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeContainerManager() : CoreApi::ContainerGeneratedInterface(false), FakeCoreObject(this) { }

    // Any thread: what the getters answer.
    void setExists(bool exists) { exists_.store(exists); }
    void setOpened(bool opened) { opened_.store(opened); }
    void setNeedRecreate(bool need) { needRecreate_.store(need); }

public slots:
    bool isContainerExists() override;
    bool isContainerOpened() override;
    bool canBeOpenedByPinCode() override;
    qint64 getContainerSize() override;
    bool needRecreateContainer() override;
    bool isContainerPasswordValid(const QString &password) override;
    bool changePassword(const QString &oldPassword, const QString &newPassword) override;
    void createContainer(const QString &password, qint64 initialSize, CoreApi::CreateContainerDelegate result,
                         CoreApi::ContainerProgressDelegate progress) override;
    void openContainer(const QString &password, CoreApi::OpenContainerDelegate result) override;
    void openContainerByPinCode(const QString &pin, CoreApi::OpenContainerDelegate result) override;

private:
    std::atomic<bool> exists_ {false};
    std::atomic<bool> opened_ {false};
    std::atomic<bool> needRecreate_ {false};
};
