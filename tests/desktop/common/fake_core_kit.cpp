#include "fake_core_kit.h"

FakeCoreKit::FakeCoreKit() : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("FakeCoreThread"));
    thread_->start();
    apiRoot_ = std::static_pointer_cast<FakeApiRoot>(adopt(new FakeApiRoot));
    apiRoot_->setContainerManager(containerManager());
    apiRoot_->setChatsManager(chatsManager());
    apiRoot_->setAccountManager(accountsManager());
}

FakeCoreKit::~FakeCoreKit()
{
    apiRoot_.reset();
    fakes_.clear();
    // A finishing thread still runs the deletions posted to it.
    thread_->quit();
    thread_->wait();
}

std::shared_ptr<QObject> FakeCoreKit::adopt(QObject *object) const
{
    object->moveToThread(thread_.get());
    return std::shared_ptr<QObject>(object, [](QObject *doomed) { doomed->deleteLater(); });
}
