// shared_library.cpp - a shared library loaded by its soname while the program runs, and its
// functions found by name
#include "common/shared_library.hpp"

#include <dlfcn.h>

namespace tilegrab {

SharedLibrary::SharedLibrary(const char* soname)
    : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    error_ = ::dlerror();
  }
}

void* SharedLibrary::symbol(const char* name) {
  if (!error_.empty()) {
    return nullptr;
  }
  void* found = ::dlsym(handle_, name);
  if (found == nullptr) {
    error_ = ::dlerror();
  }
  return found;
}

}  // namespace tilegrab
