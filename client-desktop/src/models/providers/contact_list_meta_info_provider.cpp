#include "models/providers/contact_list_meta_info_provider.h"

#include "base/gui_affinity.h"
#include "registry/registry.h"
#include "repositories/contact_repository.h"
#include "utils/core_utils.h"

ContactListMetaInfoProvider::ContactListMetaInfoProvider(QObject *parent) : IContactListMetaInfoProvider(parent)
{
    setObjectName(QStringLiteral("ContactMetaInfoProvider"));
}

void ContactListMetaInfoProvider::requestData()
{
    GUI_THREAD_ONLY();
    if (auto *repository = Registry::object<ContactRepository>())
        repository->load(this);
}

void ContactListMetaInfoProvider::handleResult(const QList<ContactMetaInfoDTO> &rows)
{
    GUI_THREAD_ONLY();
    if (!isLoading())
        return;
    QList<ContactMetaInformation> contacts;
    contacts.reserve(rows.size());
    for (const ContactMetaInfoDTO &row : rows) {
        QString name = row.name.result == CoreApi::APIResult::Ok ? row.name.value : QString();
        CoreUtils::adjustDisplayName(name);
        contacts.append({row.id, name});
    }
    markLoaded();
    emit loaded(contacts);
}

#include "moc_contact_list_meta_info_provider.cpp"
