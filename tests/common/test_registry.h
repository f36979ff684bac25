#pragma once

#include <QObject>

#include <functional>
#include <vector>

// One test executable per area holds several Qt Test classes. Each class registers itself with
// ZORBEL_TEST; CTest runs each class as its own test by passing its name as the first argument.
namespace zorbel::test {

struct Registration
{
    const char *name;
    std::function<QObject *()> make;
};

std::vector<Registration> &registry();

struct Registrar
{
    Registrar(const char *name, std::function<QObject *()> make) { registry().push_back({name, std::move(make)}); }
};

// Runs the class named by argv[1] (remaining arguments go to QTest::qExec), or every class;
// "--list-classes" prints the registered class names, one a line.
int runRegisteredTests(int argc, char **argv);

} // namespace zorbel::test

#define ZORBEL_TEST(Class)                                                                                             \
    static const ::zorbel::test::Registrar zorbelTestRegistrar##Class(                                                 \
        #Class, [] { return static_cast<QObject *>(new Class); });
