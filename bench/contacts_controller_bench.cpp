// What the contacts API costs with a large address book in a real container: a filtered, sorted
// contact list, and the sorted view model from the request until a listener on UIInterchangeThread
// holds it. Run by hand:
// build/bench/contacts_controller_bench [directory] [--contacts N] (a temporary directory and 5000
// contacts by default). The files it makes go with it.
#include "bench_contacts.h"
#include "bench_timing.h"

#include "core/controllers/contacts_controller.h"
#include "core/utils/corethread.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultContacts = 5000;
constexpr int kRuns = 21;

class HandedOver : public CoreApi::GetRecordListDataViewModelListener
{
public:
    void then(const std::shared_ptr<CoreApi::RecordListDataViewModel> &model) override
    {
        items = model->getItemCount();
        handed.release();
    }

    qint64 items = 0;
    QSemaphore handed;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const auto store = contactsBenchStore(application, QStringLiteral("contacts_controller_bench"), kDefaultContacts);
    if (!store)
        return 1;
    {
        const auto model = store->makeModel();
        CoreThreadPool pool;
        const auto interchange = pool.thread(CoreThreadPool::UIInterchangeThread);
        if (!model->initialize() || !interchange) {
            std::fprintf(stderr, "the model did not come up\n");
            return 1;
        }

        // The controller and the model live on this thread here, as both live on one core thread.
        std::vector<double> filtered;
        std::vector<double> handedOver;
        qint64 matches = -1;
        qint64 items = -1;
        for (int run = 0; run <= kRuns; ++run) {
            auto controller = std::make_shared<CoreApi::ContactsController>(nullptr, interchange, nullptr, model);
            if (!controller->initialize()) {
                std::fprintf(stderr, "the controller did not come up\n");
                return 1;
            }
            auto start = Clock::now();
            matches = controller->getContactsListFilteredSorted(QStringLiteral("ab"), CoreApi::SortingOrder::Ascending)
                          .size();
            const double filterMs = millisecondsSince(start);
            const auto listener = std::make_shared<HandedOver>();
            start = Clock::now();
            controller->requestSortedByNameContactsRecordsDataVM(listener);
            listener->handed.acquire();
            const double handOverMs = millisecondsSince(start);
            items = listener->items;
            controller->deinitialize();
            // The first run warms the caches.
            if (run > 0) {
                filtered.push_back(filterMs);
                handedOver.push_back(handOverMs);
            }
        }
        std::printf("%d contacts, two credentials each, %d runs; %lld match \"ab\", %lld in the view model\n",
                    store->count(), kRuns, static_cast<long long>(matches), static_cast<long long>(items));
        printFigures("getContactsListFilteredSorted (\"ab\", ascending)", figuresOf(filtered));
        printFigures("sorted view model built and handed to a listener", figuresOf(handedOver));
        model->deinitialize();
    }
    return 0;
}
