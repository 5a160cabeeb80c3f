// shared_library.hpp - a shared library loaded by its soname while the program runs, and its
// functions found by name
#pragma once

#include <string>
#include <type_traits>

namespace tilegrab {

// A library that a program loads only when it needs it, rather than at its start. It is never
// unloaded: its functions may be used until the process ends.
class SharedLibrary {
 public:
  // Loads the library `soname`, resolving all its symbols now; error() then says why it failed.
  explicit SharedLibrary(const char* soname);

  // Sets `function` to the library's function `name`, unless a step before has failed; error()
  // then says why this one failed.
  template <typename Function>
  void bind(const char* name, Function*& function) {
    static_assert(std::is_function_v<Function>);
    if (void* found = symbol(name)) {
      function = reinterpret_cast<Function*>(found);
    }
  }

  // Why the library or a function of it could not be had, the dynamic loader's description; ""
  // while all went well.
  const std::string& error() const { return error_; }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace tilegrab
