#include "fake_core_kit.h"

FakeCoreKit::FakeCoreKit() : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("FakeCoreThread"));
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
    // A finishing thread still runs the deletions posted to it.
    thread_->quit();
    thread_->wait();
}

void FakeCoreKit::settle() const
{
    QMetaObject::invokeMethod(
        apiRoot_.get(), [] {}, Qt::BlockingQueuedConnection);
}

std::shared_ptr<QObject> FakeCoreKit::adopt(QObject *object) const
{
    object->moveToThread(thread_.get());
    return std::shared_ptr<QObject>(object, [](QObject *doomed) {
        // Released after the worker has ended (a call posted to it that never ran goes with the
        // thread): nothing runs there any more, so it is deleted here.
        if (doomed->thread()->isFinished())
            delete doomed;
        else
            doomed->deleteLater();
    });
}
