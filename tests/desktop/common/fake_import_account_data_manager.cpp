/*
 * Answers import queries from atomics that the test sets from its own thread, or from constants,
 * and logs every call. No responder is passed to record(), so tell() and hold() have no effect
 * here; only the setters change the answers.
 */
#include "fake_import_account_data_manager.h"

#include <QThread>

FakeImportAccountDataManager::FakeImportAccountDataManager()
    : CoreApi::ImportAccountDataManagerGeneratedInterface(false), FakeCoreObject(this)
{
    registerMetaTypes();
}

CoreApi::ImportAccountDataState FakeImportAccountDataManager::getCurrentState()
{
    record(QStringLiteral("getCurrentState"), {});
    // Loaded after recording, so a runInside() hook that calls setState() already affects this
    // answer.
    return CoreApi::ImportAccountDataState(state_.load());
}

qint64 FakeImportAccountDataManager::getTotalContactsCount()
{
    record(QStringLiteral("getTotalContactsCount"), {});
    return 100;
}

qint64 FakeImportAccountDataManager::getTotalMessagesCount()
{
    record(QStringLiteral("getTotalMessagesCount"), {});
    return 100;
}

qint64 FakeImportAccountDataManager::getCurrentContactsCount()
{
    // With the thread it ran on, so that a test sees the count read where the core keeps it.
    record(QStringLiteral("getCurrentContactsCount"), {QThread::currentThread() == thread()});
    return contacts_.load();
}

qint64 FakeImportAccountDataManager::getCurrentMessagesCount()
{
    record(QStringLiteral("getCurrentMessagesCount"), {QThread::currentThread() == thread()});
    return messages_.load();
}

void FakeImportAccountDataManager::retry()
{
    record(QStringLiteral("retry"), {QThread::currentThread() == thread()});
}

void FakeImportAccountDataManager::abort()
{
    record(QStringLiteral("abort"), {QThread::currentThread() == thread()});
}

void FakeImportAccountDataManager::start()
{
    // The logged flag is true when the call came on this object's thread. The state does not move
    // by itself; a test advances it with setState() and emits the signals.
    record(QStringLiteral("start"), {QThread::currentThread() == thread()});
}

#include "moc_fake_import_account_data_manager.cpp"
