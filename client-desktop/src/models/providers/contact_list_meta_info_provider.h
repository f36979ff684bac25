#pragma once

#include "interfaces/i_contact_list_providers.h"
#include "models/abstract_contact_list_model.h"

#include <QList>
#include <QObject>

// The contact list model's loader: asks the contact repository once for the whole contact list
// with each contact's display name and hands it on as rows, in the order received. Ghost until
// the repository takes the request, loading until the answer, then loaded for good. GUI thread.
class ContactListMetaInfoProvider : public IContactListMetaInfoProvider
{
    Q_OBJECT

public:
    explicit ContactListMetaInfoProvider(QObject *parent = nullptr);

    // Asks the registered contact repository; nothing without one, and the repository itself asks
    // nothing unless the provider is still a ghost.
    void requestData();
    // An answer that finds the provider in any state but loading is dropped. A name the core could
    // not give becomes empty; every name goes through the display-name cleanup.
    void handleResult(const QList<ContactMetaInfoDTO> &rows) override;

signals:
    void loaded(QList<ContactMetaInformation> rows);
};
