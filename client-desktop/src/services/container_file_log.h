#pragma once

#include <QLoggingCategory>

// The category of the container-file service's exports, "app.containerFileExport", whose debug
// lines appear only where the logging rules ask for them; its files share it. Any thread.
Q_DECLARE_LOGGING_CATEGORY(lcContainerFileExport)
