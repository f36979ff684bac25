#pragma once

#include <QLoggingCategory>

// The call contexts' and the relay connection's log lines.
Q_DECLARE_LOGGING_CATEGORY(lcCallsApi)
