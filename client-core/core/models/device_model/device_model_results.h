#pragma once

// The outcomes of the device requests are shared with the public API, so they live among the types.
#include "core/types/device_results.h"
