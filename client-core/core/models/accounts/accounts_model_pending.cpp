#include "core/models/accounts/accounts_model.h"
