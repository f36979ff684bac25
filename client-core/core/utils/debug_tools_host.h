#pragma once

#include <QString>

// What the debug tools need of the application; the core's platform object provides it.
// Any thread.
class DebugToolsHost
{
public:
    virtual ~DebugToolsHost() = default;

    // The current log file; empty for none.
    virtual QString pathForLogFile() = 0;
    // The client's version, as crash reports name their release.
    virtual QString releaseVersion() = 0;
};
