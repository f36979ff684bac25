#pragma once

#include "core/controllers/api/import_account_data_generated_interface.h"
#include "fake_core_object.h"

#include <atomic>

// The account-data import API as the desktop sees it: the state and the current counts are what
// the test set (ImportFinished and 0 at first), the totals 100; start, retry and abort are only
// recorded. Its signals are emitted through emitCallback. Lives on the kit's worker thread.
class FakeImportAccountDataManager : public CoreApi::ImportAccountDataManagerGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeImportAccountDataManager();

    // Any thread.
    void setState(CoreApi::ImportAccountDataState state) { state_.store(int(state)); }
    void setCurrentCounts(qint64 contacts, qint64 messages)
    {
        contacts_.store(contacts);
        messages_.store(messages);
    }

    CoreApi::ImportAccountDataState getCurrentState() override;
    qint64 getTotalContactsCount() override;
    qint64 getTotalMessagesCount() override;
    qint64 getCurrentContactsCount() override;
    qint64 getCurrentMessagesCount() override;
    void retry() override;
    void abort() override;
    void start() override;

private:
    std::atomic<int> state_ {int(CoreApi::ImportAccountDataState::ImportFinished)};
    std::atomic<qint64> contacts_ {0};
    std::atomic<qint64> messages_ {0};
};
