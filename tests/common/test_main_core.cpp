#include "test_registry.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return zorbel::test::runRegisteredTests(argc, argv);
}
