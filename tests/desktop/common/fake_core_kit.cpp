#include "fake_core_kit.h"

#include "core/utils/async_utils.h"
#include "core/utils/thread_sanitizer.h"

FakeCoreKit::FakeCoreKit() : thread_(std::make_unique<QThread>()), home_(std::make_unique<QObject>())
{
    thread_->setObjectName(QStringLiteral("FakeCoreThread"));
    // Qt's threads are detached and wait() waits on a lock the thread sanitizer does not see: the
    // worker's last writes reach the test thread through this release and the acquire after wait().
    QThread *const worker = thread_.get();
    QObject::connect(
        worker, &QThread::finished, worker, [worker] { zorbel::tsanRelease(worker); }, Qt::DirectConnection);
    home_->moveToThread(worker);
    thread_->start();
    apiRoot_ = std::static_pointer_cast<FakeApiRoot>(adopt(new FakeApiRoot));
    apiRoot_->setContainerManager(containerManager());
    apiRoot_->setChatsManager(chatsManager());
    apiRoot_->setContactsManager(contactsManager());
    apiRoot_->setAccountManager(accountsManager());
    apiRoot_->setDeviceManager(devicesManager());
    apiRoot_->setImportAccountDataManager(importManager());
    apiRoot_->setServiceInfo(serviceInfo());
    apiRoot_->setFilesManager(filesManager());
    apiRoot_->setCallsManager(callsManager());
    apiRoot_->setAudioRecorderAndPlayer(recorderAndPlayer());
    apiRoot_->setUrlDispatcher(urlDispatcher());
}

FakeCoreKit::~FakeCoreKit()
{
    // Calls still posted to the worker hold the fakes; they run first, so that the fakes' last
    // release happens while the worker can still delete them.
    settle();
    apiRoot_.reset();
    fakes_.clear();
    // The deletions just posted run before this.
    invokeBlocking(home_.get(), [] {});
    thread_->quit();
    thread_->wait();
    zorbel::tsanAcquire(thread_.get());
}

void FakeCoreKit::settle() const
{
    invokeBlocking(apiRoot_.get(), [] {});
}

std::shared_ptr<QObject> FakeCoreKit::adopt(QObject *object) const
{
    object->moveToThread(thread_.get());
    // The fake was made here and is called there through Qt's queue, which the thread sanitizer
    // does not see through: one call it sees orders the making before every later one.
    invokeBlocking(object, [] {});
    return std::shared_ptr<QObject>(object, [](QObject *doomed) {
        // Released after the worker has ended (a call posted to it that never ran goes with the
        // thread): nothing runs there any more, so it is deleted here.
        if (doomed->thread()->isFinished())
            delete doomed;
        else
            doomed->deleteLater();
    });
}
