#pragma once

// The push-token and analytics kinds are shared with the public API, so they live among the types.
#include "core/types/service_info_types.h"
