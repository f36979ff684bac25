#pragma once

#include "core/components/corecomponent.h"
#include "core/controllers/api/op_result_delegate.h"
#include "core/utils/optional.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace CoreApi {

class AccountsGeneratedInterface;
class AudioRecorderAndPlayerGeneratedInterface;
class CallsGeneratedInterface;
class ChatsGeneratedInterface;
class ContactsGeneratedInterface;
class ContainerGeneratedInterface;
class DevicesGeneratedInterface;
class FilesGeneratedInterface;
class ServiceInfoGeneratedInterface;
class SettingsEncryptedGeneratedInterface;
class SettingsUnencryptedGeneratedInterface;
class StatesGeneratedInterface;
class UnencryptedContactsStorageGeneratedInterface;
class ImportAccountDataManagerGeneratedInterface;
class InternalUrlDispatcherGeneratedInterface;
class PlatformAudioPlug;
class PlatformInterface;

// How a local file is overwritten before it is deleted.
enum ContainerWipeMode : qint32 {
    // The first bytes, at most 8192, get random bytes.
    WipeHead = 0,
    // The file is first cut down by 4096 bytes at a time while it is larger than 8192 bytes.
    WipeTruncateTail = 1,
    // While the file is larger than 8192 bytes, its last 4096 bytes get random bytes and are cut off.
    WipeOverwriteTail = 2,
};

// The root of the core's public API: the process has one core, made by the first create, and the
// application reaches every area of the core through it.
class ApiGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // Any thread. The one core of the process, made by the first call; later calls ignore their
    // arguments and return the same core. Creation runs no event loop of the calling thread. The
    // audio plug chooses the core's sound device (the default without one).
    static std::shared_ptr<ApiGeneratedInterface> create(std::shared_ptr<PlatformInterface> platform,
                                                         utility::optional<std::shared_ptr<PlatformAudioPlug>> audioPlug
                                                         = utility::optional<std::shared_ptr<PlatformAudioPlug>>());
    // Any thread. Whether the core exists, is started and its container is open.
    static bool areCoreAlive();
    // Any thread. Whether the core exists and is started.
    static bool areCoreStarted();
    // The application's thread, before the application object is destroyed: the core's services
    // are deleted on their own threads, which needs the application still there. Stops the core
    // when it is started and lets go of it; true when that was the last reference and the core is
    // gone, with its threads and its hold on the profile. A later create makes a new core.
    static bool release();

public slots:
    // The application's thread; each blocks until its work is done and answers the delegate first.
    virtual void startCore(CoreApi::OpResultDelegate result) = 0;
    virtual bool isCoreStarted() = 0;
    virtual void stopCore(CoreApi::OpResultDelegate result) = 0;
    virtual void destroyCore(CoreApi::OpResultDelegate result) = 0;
    virtual void cleanupLocalFiles(CoreApi::ContainerWipeMode mode, CoreApi::OpResultDelegate result) = 0;

    // Any thread, once the core is made: the existing area object, never a new one.
    virtual std::shared_ptr<ContainerGeneratedInterface> getContainerManager() = 0;
    // Each area's controller, as the core made it: one accessor per area.
    virtual std::shared_ptr<AccountsGeneratedInterface> createAccountManager() = 0;
    virtual std::shared_ptr<CallsGeneratedInterface> createCallsManager() = 0;
    virtual std::shared_ptr<ContactsGeneratedInterface> createContactsManager() = 0;
    virtual std::shared_ptr<ChatsGeneratedInterface> createChatsManager() = 0;
    virtual std::shared_ptr<DevicesGeneratedInterface> createDeviceManager() = 0;
    virtual std::shared_ptr<FilesGeneratedInterface> createFilesManager() = 0;
    virtual std::shared_ptr<ServiceInfoGeneratedInterface> serviceInfo() = 0;
    virtual std::shared_ptr<SettingsEncryptedGeneratedInterface> createSettingsEncryptedManager() = 0;
    virtual std::shared_ptr<SettingsUnencryptedGeneratedInterface> createSettingsUnencryptedManager() = 0;
    virtual std::shared_ptr<StatesGeneratedInterface> getStateDispatcherManager() = 0;
    virtual std::shared_ptr<UnencryptedContactsStorageGeneratedInterface> unencryptedContactsStorage() = 0;
    virtual std::shared_ptr<ImportAccountDataManagerGeneratedInterface> getImportAccountDataManager() = 0;
    virtual std::shared_ptr<InternalUrlDispatcherGeneratedInterface> internalUrlDispatcher() = 0;
    virtual std::shared_ptr<AudioRecorderAndPlayerGeneratedInterface> audioRecorderAndPlayer() = 0;

    // The application's thread.
    virtual void setLoggingLevels(const QList<qint8> &levels) = 0;
    virtual QList<qint8> getLoggingLevels() = 0;
    virtual QStringList getLoggingCategories() = 0;
    virtual void setAdditionalFilterRules(const QString &rules) = 0;
    virtual void setLogsCount(qint8 count) = 0;
    virtual QString getLog(qint8 index, qint64 maxSize) = 0;
};

} // namespace CoreApi
