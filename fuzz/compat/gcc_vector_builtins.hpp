// gcc_vector_builtins.hpp - GCC's __builtin_shuffle for clang, which has no such builtin
//
// Forced into every file of the clang build (see fuzz/CMakeLists.txt). GCC's one-vector form
// gathers element mask[i] modulo the element count into element i; this does the same with
// clang's element access, which it compiles to the same shuffle when the mask is a constant.
#pragma once

#if defined(__clang__) && !defined(__GNUC_SHUFFLE_COMPAT)
#define __GNUC_SHUFFLE_COMPAT 1

namespace tilegrab_compat {

template <typename Vector, typename Mask>
inline Vector shuffle(Vector vector, Mask mask) {
  constexpr int kElements = sizeof(Vector) / sizeof(vector[0]);
  Vector result = vector;
  for (int i = 0; i < kElements; ++i) {
    result[i] = vector[mask[i] & (kElements - 1)];
  }
  return result;
}

}  // namespace tilegrab_compat

// Variadic, because a mask written as a braced list holds commas.
#define __builtin_shuffle(...) ::tilegrab_compat::shuffle(__VA_ARGS__)

#endif
