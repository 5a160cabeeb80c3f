// failure_reserve.hpp - memory held back so that running out of memory can still be reported
#pragma once

#include "common/result.hpp"

namespace tilegrab {

// An allocation that fails is thrown as std::bad_alloc and caught by with_memory_of, and the
// throw itself allocates the exception object. When memory ran out early, even the runtime's
// emergency store for exceptions may be missing, and the throw would end the process. So a small
// block is kept from the start: the first allocation that fails releases it and throws, and the
// exception, the unwinding and the report have room.
//
// Call once, before anything else allocates much; fails when even that block cannot be had.
Status reserve_memory_for_failures();

}  // namespace tilegrab
