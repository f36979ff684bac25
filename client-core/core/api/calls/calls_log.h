#pragma once

#include <QLoggingCategory>

// The call contexts' and the relay connection's log lines.
Q_DECLARE_LOGGING_CATEGORY(lcCallsApi)
// The relay tunnel's lines; the category is the direct connection's, defined with it.
Q_DECLARE_LOGGING_CATEGORY(lcCallsNetwork)
