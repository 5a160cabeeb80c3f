// zip_library.cpp - libzip, loaded when the first zipped song is read and not before
#include "input/zip_library.hpp"

#include <string>

#include "common/shared_library.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {
namespace {

// The library, or why it could not be loaded.
struct Loaded {
  // Value-initialised, so a function pointer stays null until load() binds it.
  ZipLibrary library{};
  std::string error;
};

// Binds the functions one after another without looking at each result; what the library object
// reports after the last one decides whether the load counts as failed.
Loaded load() {
  Loaded loaded;
  SharedLibrary shared(TILEGRAB_LIBZIP_SONAME);
  ZipLibrary& library = loaded.library;
  // The name is plain text that the compiler can't match to the member beside it, so the two must
  // be kept in step by hand. A member added to ZipLibrary needs its own line here, or it stays
  // null.
  shared.bind("zip_compression_method_supported", library.compression_method_supported);
  shared.bind("zip_discard", library.discard);
  shared.bind("zip_error_code_zip", library.error_code_zip);
  shared.bind("zip_error_fini", library.error_fini);
  shared.bind("zip_error_init", library.error_init);
  shared.bind("zip_error_strerror", library.error_strerror);
  shared.bind("zip_fclose", library.fclose);
  shared.bind("zip_file_get_error", library.file_get_error);
  shared.bind("zip_fopen_index", library.fopen_index);
  shared.bind("zip_fread", library.fread);
  shared.bind("zip_get_error", library.get_error);
  shared.bind("zip_get_num_entries", library.get_num_entries);
  shared.bind("zip_open_from_source", library.open_from_source);
  shared.bind("zip_source_buffer_create", library.source_buffer_create);
  shared.bind("zip_source_buffer_fragment_create", library.source_buffer_fragment_create);
  shared.bind("zip_source_filep_create", library.source_filep_create);
  shared.bind("zip_source_free", library.source_free);
  shared.bind("zip_stat_index", library.stat_index);
  shared.bind("zip_stat_init", library.stat_init);
  loaded.error = shared.error();
  return loaded;
}

}  // namespace

Result<const ZipLibrary*> zip_library() {
  // Initialised once, even if several threads call at the same time. A failed load is kept as
  // well: later calls return the same error and don't try again.
  static const Loaded loaded = load();
  if (!loaded.error.empty()) {
    return failed(Failure(kReadZipStep, loaded.error));
  }
  // Points into the static above, so the caller must not free it.
  return &loaded.library;
}

}  // namespace tilegrab
