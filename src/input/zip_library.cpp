// zip_library.cpp - libzip, loaded when the first zipped song is read and not before
#include "input/zip_library.hpp"

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "input/zip_archive.hpp"

namespace tilegrab {
namespace {

// The library, or why it could not be loaded.
struct Loaded {
  ZipLibrary library{};
  std::string error;
};

Loaded load() {
  Loaded loaded;
  // Never unloaded: the functions are used until the process ends.
  void* handle = ::dlopen(TILEGRAB_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    loaded.error = ::dlerror();
    return loaded;
  }
  const auto bind = [&](const char* name, auto& function) {
    if (!loaded.error.empty()) {
      return;
    }
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr) {
      loaded.error = ::dlerror();
      return;
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
  };
  ZipLibrary& library = loaded.library;
  bind("zip_compression_method_supported", library.compression_method_supported);
  bind("zip_discard", library.discard);
  bind("zip_error_code_zip", library.error_code_zip);
  bind("zip_error_fini", library.error_fini);
  bind("zip_error_init", library.error_init);
  bind("zip_error_strerror", library.error_strerror);
  bind("zip_fclose", library.fclose);
  bind("zip_file_get_error", library.file_get_error);
  bind("zip_fopen_index", library.fopen_index);
  bind("zip_fread", library.fread);
  bind("zip_get_error", library.get_error);
  bind("zip_get_num_entries", library.get_num_entries);
  bind("zip_open_from_source", library.open_from_source);
  bind("zip_source_buffer_create", library.source_buffer_create);
  bind("zip_source_buffer_fragment_create", library.source_buffer_fragment_create);
  bind("zip_source_filep_create", library.source_filep_create);
  bind("zip_source_free", library.source_free);
  bind("zip_stat_index", library.stat_index);
  bind("zip_stat_init", library.stat_init);
  return loaded;
}

}  // namespace

Result<const ZipLibrary*> zip_library() {
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    return failed(Failure(kReadZipStep, loaded.error));
  }
  return &loaded.library;
}

}  // namespace tilegrab
