/*
 * Defines the logging category that the call code writes to.
 */
#include "core/api/calls/calls_log.h"

Q_LOGGING_CATEGORY(lcCallsApi, "c.calls.ap")
