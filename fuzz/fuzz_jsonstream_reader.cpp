/*
 * Hands each input to the shared fuzzing::fuzzOne() with the JsonStreamType format.
 */
#include "fuzz_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::fuzzOne(Messenger::DataSerializer::JsonStreamType, data, size);
    return 0;
}
