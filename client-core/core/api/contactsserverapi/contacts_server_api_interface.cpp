/*
 * Registers the interface's result enums, vCard type and chat activity with Qt's meta-type system
 * by name, which Qt needs to carry them as arguments of queued signals.
 */
#include "contacts_server_api_interface.h"

ContactsServerApiInterface::ContactsServerApiInterface(bool dropQueuedCallsWhileDown)
    : CoreComponent(dropQueuedCallsWhileDown)
{
    qRegisterMetaType<GetFromServerResult>("ContactsServerApiInterface::GetUserVCardResult");
    qRegisterMetaType<GetFromServerResult>("ContactsServerApiInterface::GetFromServerResult");
    qRegisterMetaType<VCard>("ContactsServerApiInterface::VCard");
    qRegisterMetaType<PublishMyVCardResult>("ContactsServerApiInterface::PublishMyVCardResult");
    qRegisterMetaType<BlockListResult>("ContactsServerApiInterface::BlockListResult");
    // Both spellings are registered because Qt looks types up by their text.
    qRegisterMetaType<CoreApi::ChatActivity>("::CoreApi::ChatActivity");
    qRegisterMetaType<CoreApi::ChatActivity>("CoreApi::ChatActivity");
}

#include "moc_contacts_server_api_interface.cpp"
