// result.hpp - the result of fallible code: a value or a Status, else the Failure
#pragma once

#include <tl/expected.hpp>
#include <utility>

#include "common/failure.hpp"

namespace tilegrab {

// A value of T, or the Failure that prevented it.
template <typename T>
using Result = tl::expected<T, Failure>;

// Success (`Status{}`), or the Failure.
using Status = Result<void>;

// What a function returns to give up with `failure`: `return failed(Failure("read cdg file"));`.
inline tl::unexpected<Failure> failed(Failure failure) {
  return tl::unexpected<Failure>(std::move(failure));
}

}  // namespace tilegrab
