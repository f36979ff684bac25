#pragma once

// The result codes of the contacts model's answers.
namespace contacts_model_results {

// A storage step's.
enum : int { kDone = 0, kUnknown = 1, kStorageFailed = 2, kNoBigAvatar = 3 };
// A look-up's: kUnknown too when the contact is not known.
enum : int { kFound = 0, kNoRegisteredCredential = 2 };
// An addition's.
enum : int { kAdded = 0, kExists = 1, kRefused = 2 };

} // namespace contacts_model_results
