#pragma once

#include "core/controllers/api/unencrypted_contacts_generated_interface.h"

#include <memory>

class CoreThread;

namespace zorbel {

class LocalContactsUnencryptedStorageInterface;

// The unencrypted contacts area over the table of contact hashes; up before the container is open.
//
// Lives on the core execution thread; every operation runs there.
class UnencryptedContactsController : public CoreApi::UnencryptedContactsStorageGeneratedInterface
{
    Q_OBJECT
public:
    UnencryptedContactsController(const std::shared_ptr<CoreThread> &thread,
                                  std::shared_ptr<LocalContactsUnencryptedStorageInterface> storage);

public slots:
    void contactExists(const QByteArray &contact, ContactExists delegate) override;

protected:
    bool doInitialize() override;

private:
    const std::shared_ptr<LocalContactsUnencryptedStorageInterface> storage_;
};

} // namespace zorbel
