/*
 * Returns the KESTRAND_SAMPLE_DATA macro, which must be defined at compile time.
 */
#include "sample_data.h"

namespace Bench {

const char* SampleDataFolder() { return KESTRAND_SAMPLE_DATA; }

}  // namespace Bench
