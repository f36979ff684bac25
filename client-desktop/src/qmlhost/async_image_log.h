#pragma once

#include <QLoggingCategory>

// The image providers' and their responses' category, on for every level.
Q_DECLARE_LOGGING_CATEGORY(lcAsyncImageProvider)
