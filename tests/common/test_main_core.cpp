/*
 * Runs the registered tests within a run folder that outlives the application object.
 */
#include "test_registry.h"
#include "test_run_folder.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    const TestRunFolder runFolder;
    QCoreApplication app(argc, argv);
    return zorbel::test::runRegisteredTests(argc, argv);
}
