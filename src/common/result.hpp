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

namespace detail {
template <typename T>
T take_value(tl::expected<T, Failure>&& result) {
  return std::move(*result);
}
inline void take_value(tl::expected<void, Failure>&&) {}
}  // namespace detail

}  // namespace tilegrab

// TRY(expression): the value of the Result `expression` (nothing for a Status), or, when it holds
// a failure, returns that failure from the enclosing function at once:
//   const PackFile song = TRY(load_pack_file(path));
//   TRY(file.write(bytes, kWriteStep));
// A GNU statement expression, which GCC and clang both take; __extension__ keeps -Wpedantic quiet.
#define TRY(expression)                                                  \
  __extension__({                                                        \
    auto&& tilegrab_try_result = (expression);                           \
    if (!tilegrab_try_result) {                                          \
      return ::tilegrab::failed(std::move(tilegrab_try_result.error())); \
    }                                                                    \
    ::tilegrab::detail::take_value(std::move(tilegrab_try_result));      \
  })
