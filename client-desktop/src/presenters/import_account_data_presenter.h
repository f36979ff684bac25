#pragma once

#include "base/int64.h"

#include "core/controllers/api/import_account_data_generated_interface.h"

#include <QObject>
#include <QPointer>

class IImportAccountDataService;

// The import screen's object on an account's first sign-in on this device: turns the core's import
// state and percentages into one state and a progress, and starts, retries and aborts the import.
// The service is the one the application root put in the registry for this phase; it leaves the
// registry with the last presenter that saw the import finished, so a screen made again while an
// import runs finds it still there. Percentages are kept within 0..100; a core state outside the
// known ones is ignored. A count property asks the service for a fresh value once per state, not
// at each read. GUI thread.
class ImportAccountDataPresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentProgress READ currentProgress WRITE setCurrentProgress NOTIFY currentProgressChanged)
    Q_PROPERTY(Int64 totalContactsCount READ totalContactsCount CONSTANT)
    Q_PROPERTY(Int64 totalMessagesCount READ totalMessagesCount CONSTANT)
    Q_PROPERTY(Int64 currentContactsCount READ currentContactsCount NOTIFY currentContactsCountChanged)
    Q_PROPERTY(Int64 currentMessagesCount READ currentMessagesCount NOTIFY currentMessagesCountChanged)
    Q_PROPERTY(ImportAccountDataPresenterState state READ state WRITE setState NOTIFY stateChanged)

public:
    enum ImportAccountDataPresenterState {
        Unknown = 0,
        ConnectingToServer = 1,
        ImportingContacts = 2,
        ImportingMessages = 3,
        ImportFinished = 4,
        ErrorState = 5,
    };
    Q_ENUM(ImportAccountDataPresenterState)

    explicit ImportAccountDataPresenter(QObject *parent = nullptr);
    ~ImportAccountDataPresenter() override;

    int currentProgress() const { return currentProgress_; }
    Int64 totalContactsCount() const;
    Int64 totalMessagesCount() const;
    Int64 currentContactsCount();
    Int64 currentMessagesCount();
    ImportAccountDataPresenterState state() const { return state_; }

    Q_INVOKABLE bool canImport() const;

public slots:
    void start();
    void abort();
    void retry();
    void setCurrentProgress(int progress);
    void setState(ImportAccountDataPresenter::ImportAccountDataPresenterState state);
    void onImportDataStateChanged(CoreApi::ImportAccountDataState coreState);
    void onCurrentContactsCountChanged(qlonglong count);
    void onCurrentMessagesCountChanged(qlonglong count);

signals:
    void currentProgressChanged(int p);
    void currentContactsCountChanged(qlonglong count);
    void currentMessagesCountChanged(qlonglong count);
    void stateChanged();

private:
    // Stores the percentage, clamped to 0..100; false when it was the one stored.
    static bool takeCount(qint64 count, qint64 &stored);

    QPointer<IImportAccountDataService> service_;
    qint64 currentContacts_ = 0;
    qint64 currentMessages_ = 0;
    int currentProgress_ = 0;
    ImportAccountDataPresenterState state_ = Unknown;
    bool contactsAsked_ = false;
    bool messagesAsked_ = false;
};
