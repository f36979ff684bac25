// What the contacts model costs with a large address book: loading 10000 stored contacts of two
// credentials each into memory when the container opens, and sorting them by display name for the
// contact list, the first time after the load and again. Run by hand:
// build/bench/contacts_model_bench [directory] [--contacts N] (a temporary directory and 10000
// contacts by default). The files it makes go with it.
#include "bench_contacts.h"
#include "bench_timing.h"

#include "core/models/contacts/contactsmodel.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultContacts = 10000;
constexpr int kRuns = 11;

// Median of kRuns runs, after one untimed run that warms the page cache and compiles the statements.
bool measure(const std::function<bool()> &prepare, const std::function<bool()> &run, Figures &figures)
{
    if (!prepare() || !run())
        return false;
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        if (!prepare())
            return false;
        const auto start = Clock::now();
        if (!run())
            return false;
        times.push_back(millisecondsSince(start));
    }
    figures = figuresOf(times);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const auto store = contactsBenchStore(application, QStringLiteral("contacts_bench"), kDefaultContacts);
    if (!store)
        return 1;
    {
        const std::shared_ptr<ContactsModel> modelPointer = store->makeModel();
        ContactsModel &model = *modelPointer;

        Figures load;
        Figures firstSort;
        Figures sort;
        QList<qint64> ids;
        const auto sortAll = [&] {
            model.getContactsListSorted(ids, CoreApi::SortingOrder::Ascending, QString());
            return ids.size() == store->count();
        };
        const bool measured = measure(
                                  [&] {
                                      model.deinitialize();
                                      return true;
                                  },
                                  [&] { return model.initialize(); }, load)
            && measure(
                                  [&] {
                                      ids.clear();
                                      model.deinitialize();
                                      return model.initialize();
                                  },
                                  sortAll, firstSort)
            && measure(
                                  [&] {
                                      ids.clear();
                                      return true;
                                  },
                                  sortAll, sort);
        if (!measured) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        std::printf("%d contacts, two credentials each, %d runs\n", store->count(), kRuns);
        printFigures("load (doInitialize)", load);
        printFigures("first sorted list after the load", firstSort);
        printFigures("sorted list (getContactsListSorted)", sort);
        model.deinitialize();
    }
    return 0;
}
