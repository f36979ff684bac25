#pragma once

// The service, the headless clients and the two-client fixture live with the shared test helpers,
// so tests of other areas run them too.
#include "headless_processes.h"
