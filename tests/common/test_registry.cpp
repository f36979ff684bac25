/*
 * Gathers test classes in one process-wide list, filled by static objects as they are constructed,
 * then runs them in list order through QTest::qExec and folds their failure counts into one exit
 * code.
 */
#include "test_registry.h"

#include <QByteArray>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

namespace zorbel::test {

std::vector<Registration> &registry()
{
    // Built on the first call, so a registrar in another source file can add to it whatever order
    // the static objects are constructed in.
    static std::vector<Registration> registrations;
    return registrations;
}

int runRegisteredTests(int argc, char **argv)
{
    // The build asks every executable for its classes and registers each as a CTest test.
    if (argc == 2 && std::strcmp(argv[1], "--list-classes") == 0) {
        for (const auto &registration : registry())
            std::printf("%s\n", registration.name);
        return 0;
    }
    const char *only = (argc > 1 && argv[1][0] != '-') ? argv[1] : nullptr;
    // With "prog Foo -v2", only is Foo and Qt Test gets {prog, -v2}; with "prog -v2", every class
    // runs with -v2.
    std::vector<char *> args {argv[0]};
    for (int i = only ? 2 : 1; i < argc; ++i)
        args.push_back(argv[i]);

    int failures = 0;
    bool found = false;
    for (const auto &registration : registry()) {
        if (only && std::strcmp(only, registration.name) != 0)
            continue;
        found = true;
        std::unique_ptr<QObject> testObject(registration.make());
        failures += QTest::qExec(testObject.get(), int(args.size()), args.data());
    }
    if (only && !found) {
        qCritical("no test class named %s", only);
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace zorbel::test
