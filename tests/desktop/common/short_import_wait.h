#pragma once

#include "core/controllers/api/import_account_data_generated_interface.h"

#include <memory>

// An import that expects a message which never reaches this device ends only when its wait for
// the next message runs out, and at the product's interval that is half a minute of such a test.
// This makes the wait the given milliseconds; false when the importer is not the core's own.
//
// Any thread, before the import starts; also while the core is signed out.
//
// The default is long enough for a message on its way to keep the import going.
constexpr int kShortImportMessageWaitMs = 1000;

bool shortenImportMessageWait(const std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> &importer,
                              int milliseconds = kShortImportMessageWaitMs);
