#pragma once

#include "benchcase.h"

#include <vector>

namespace vela::bench {

// Every case the benchmark knows, in the order they are run and printed.
const std::vector<BenchCase> &benchCases();

} // namespace vela::bench
