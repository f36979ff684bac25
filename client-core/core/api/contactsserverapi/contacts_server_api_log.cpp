/*
 * Defines the logging category whose name Qt's filter rules match.
 */
#include "contacts_server_api_log.h"

Q_LOGGING_CATEGORY(lcContactsServerApi, "c.cntcs.ap")
