#pragma once

#include <QString>

// The core's display-name rules for names that reach the desktop from the core (contact and
// company names). Any thread.
class CoreUtils
{
public:
    CoreUtils() = delete;

    // The core's result numbering (0 acceptable).
    static int checkDisplayName(const QString &name);
    // An acceptable name stays as it is; any other is replaced by the core's cleaned form.
    static void adjustDisplayName(QString &name);
};
