#pragma once

#include "interfaces/i_import_account_data_service.h"

#include "core/api_generated_interface.h"

#include <memory>

// The GUI side of the core's import API, taken from the API root once when made and kept. Without
// an import API the getters answer ErrorState, 0 and 0, no signal comes, the count delegates get 0
// at once and the other requests do nothing. The requests run on the import API's thread; a count
// whose request goes unrun (a stop cancelled it) is answered 0. GUI thread.
class ImportAccountDataService : public IImportAccountDataService
{
    Q_OBJECT

public:
    explicit ImportAccountDataService(std::shared_ptr<CoreApi::ApiGeneratedInterface> api, QObject *parent = nullptr);

    CoreApi::ImportAccountDataState getCurrentState() override;
    qint64 getTotalContactsCount() override;
    qint64 getTotalMessagesCount() override;

public slots:
    void requestCurrentContactsCount(Delegate<qint64> delegate) override;
    void requestCurrentMessagesCount(Delegate<qint64> delegate) override;
    void requestStart() override;
    void requestRetry() override;
    void requestAbort() override;

private:
    using Importer = CoreApi::ImportAccountDataManagerGeneratedInterface;
    void post(void (Importer::*request)());
    void postCount(qint64 (Importer::*count)(), Delegate<qint64> delegate);

    std::shared_ptr<Importer> importer_;
};
