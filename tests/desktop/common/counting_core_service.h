#pragma once

#include "interfaces/i_core_service.h"

// Counts the wipes of the container that the screens ask of the core's lifecycle. GUI thread.
class CountingCoreService : public ICoreService
{
    Q_OBJECT

public:
    void deleteContainer() override { ++deletions; }
    void getServerTextMark(Delegate<QString const &> result) const override { result(QString()); }
    int deletions = 0;
};
