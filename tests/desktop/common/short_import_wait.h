#pragma once

#include "core/controllers/api/import_account_data_generated_interface.h"

#include <memory>

// An account the tests sign in on a fresh profile has no messages for the import to wait for: the
// import ends only when its wait for the next message runs out, and at the product's interval that
// is half a minute of every such test. This makes the wait the given milliseconds; false when the
// importer is not the core's own.
// Test (GUI) thread; the interval is set on the importer's thread, before the import starts.
//
// The default is long enough for a message on its way to keep the import going.
constexpr int kShortImportMessageWaitMs = 1000;

bool shortenImportMessageWait(const std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> &importer,
                              int milliseconds = kShortImportMessageWaitMs);
