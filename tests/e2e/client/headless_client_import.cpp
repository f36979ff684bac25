#include "headless_client.h"
#include "wait_for_core.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/import_account_data_generated_interface.h"
#include "core/utils/async_utils.h"

// The import of an account's data onto a device new to it, which the desktop's import view runs
// after the sign-in and waits for before it shows the main window.

namespace {

using Importer = CoreApi::ImportAccountDataManagerGeneratedInterface;
using ImportState = CoreApi::ImportAccountDataState;

bool importEnded(ImportState state)
{
    return state == ImportState::ImportFinished || state == ImportState::ErrorState;
}

} // namespace

QJsonObject HeadlessClient::importAccountData(qint64 id)
{
    const std::shared_ptr<Importer> importer = api_->getImportAccountDataManager();
    if (!importer)
        return {{QStringLiteral("event"), QStringLiteral("error")},
                {QStringLiteral("message"), QStringLiteral("no import")}};
    Importer::registerMetaTypes();
    auto *waiting = new QObject(this);
    connect(
        importer.get(), &Importer::callbackStateChanged, waiting,
        [id, waiting](ImportState state) {
            if (!importEnded(state))
                return;
            answer(id, {{QStringLiteral("state"), int(state)}});
            delete waiting;
        },
        Qt::QueuedConnection);
    ImportState state = ImportState::ErrorState;
    zorbel::e2e::waitForCore(importer.get(), [&] {
        state = importer->getCurrentState();
        if (!importEnded(state))
            importer->start();
    });
    if (!importEnded(state))
        return {};
    delete waiting;
    return {{QStringLiteral("state"), int(state)}};
}
