// What the contacts model costs with a large address book: loading 10000 stored contacts of two
// credentials each into memory when the container opens, and sorting them by display name for the
// contact list. Run by hand:
// build/bench/contacts_model_bench [directory] [--contacts N] (a temporary directory and 10000
// contacts by default). The files it makes go with it.
#include "bench_contacts.h"
#include "bench_files.h"
#include "core/models/contacts/contactsmodel.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultContacts = 10000;
constexpr int kRuns = 11;

using Clock = std::chrono::steady_clock;

struct Figures
{
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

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
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    figures = {times[times.size() / 2], times.front(), times.back()};
    return true;
}

void print(const char *what, const Figures &figures)
{
    std::printf("%-44s median %7.1f ms (fastest %7.1f, slowest %7.1f)\n", what, figures.median, figures.fastest,
                figures.slowest);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // As the core runs by default: its areas are silent until logs.ini names them.
    QLoggingCategory::setFilterRules(QStringLiteral("c.*.debug=false"));
    QStringList arguments = application.arguments().mid(1);
    const int contactCount = countOption(arguments, QStringLiteral("--contacts"), kDefaultContacts);
    if (contactCount < 0)
        return 1;
    const ContactsBenchStore store(arguments, QStringLiteral("contacts_bench"), contactCount);
    if (!store.isReady())
        return 1;
    {
        const std::shared_ptr<ContactsModel> modelPointer = store.makeModel();
        ContactsModel &model = *modelPointer;

        Figures load;
        Figures sort;
        QList<qint64> ids;
        const bool measured = measure(
                                  [&] {
                                      model.deinitialize();
                                      return true;
                                  },
                                  [&] { return model.initialize(); }, load)
            && measure(
                                  [&] {
                                      ids.clear();
                                      return true;
                                  },
                                  [&] {
                                      model.getContactsListSorted(ids, CoreApi::SortingOrder::Ascending, QString());
                                      return ids.size() == contactCount;
                                  },
                                  sort);
        if (!measured) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        std::printf("%d contacts, two credentials each, %d runs\n", contactCount, kRuns);
        print("load (doInitialize)", load);
        print("sorted list (getContactsListSorted)", sort);
        model.deinitialize();
    }
    return 0;
}
