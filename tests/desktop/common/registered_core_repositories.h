#pragma once

#include "messages/message_repository.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "repositories/contact_repository.h"

#include "core/api_generated_interface.h"

#include <memory>

// The contact, chat and message repositories over the real core, registered for the scope as the
// application registers them (the entries find the text processor through the registry).
class RegisteredCoreRepositories
{
public:
    explicit RegisteredCoreRepositories(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &core)
    {
        Registry::registerObject<ContactRepository>(new ContactRepository(core));
        Registry::registerObject<ChatRepository>(new ChatRepository(core));
        messages_ = new MessageRepository(core);
        Registry::registerObject<IMessageRepository>(messages_);
    }
    ~RegisteredCoreRepositories()
    {
        Registry::unregisterObject<IMessageRepository>();
        Registry::unregisterObject<ChatRepository>();
        Registry::unregisterObject<ContactRepository>();
    }

    RegisteredCoreRepositories(const RegisteredCoreRepositories &) = delete;
    RegisteredCoreRepositories &operator=(const RegisteredCoreRepositories &) = delete;

    MessageRepository &messages() const { return *messages_; }

private:
    MessageRepository *messages_ = nullptr;
};
