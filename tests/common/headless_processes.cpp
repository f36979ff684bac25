#include "headless_processes.h"

namespace zorbel::test {

QString headlessClientProgram()
{
    return QStringLiteral(ZORBEL_E2E_CLIENT);
}

} // namespace zorbel::test
