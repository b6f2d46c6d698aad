// The sample game folder the benchmarks that draw or measure text work in.
// Its path is compiled into sample_data.cpp alone, so the benchmarks' own
// compiles do not depend on the checkout's folder and a clone elsewhere
// finds them in ccache.
#pragma once

namespace Bench {

// The sample game folder of the checkout this was built from.
const char* SampleDataFolder();

}  // namespace Bench
