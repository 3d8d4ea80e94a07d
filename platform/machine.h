// How much memory the machine can still give.
#pragma once

#include <cstddef>

namespace fern {

// The bytes of memory that can still be had without swapping, as far as
// the system tells; a large number when it does not.
size_t available_memory();

}  // namespace fern
