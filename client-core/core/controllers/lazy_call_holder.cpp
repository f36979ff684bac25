#include "core/controllers/lazy_call_holder.h"

LazyCallHolder::LazyCallHolder() = default;

LazyCallHolder::~LazyCallHolder() = default;
