// zip_library.hpp - libzip, loaded when the first zipped song is read and not before
//
// Linked as usual, libzip and the OpenSSL library it brings in would be loaded by every run:
// measured with perf stat, that took a snapshot of the sample at pack 0 from 5.4 ms of CPU to
// 7.1 ms, a third more, for every .cdg file too. So the programs are built against its header
// and load it (the library the build found, by its soname) only for a zip.
#pragma once

#include <zip.h>

#include "common/result.hpp"

namespace tilegrab {

// The functions of libzip that reading a zipped song calls, by their names in zip.h.
struct ZipLibrary {
  decltype(&zip_compression_method_supported) compression_method_supported;
  decltype(&zip_discard) discard;
  decltype(&zip_error_code_zip) error_code_zip;
  decltype(&zip_error_fini) error_fini;
  decltype(&zip_error_init) error_init;
  decltype(&zip_error_strerror) error_strerror;
  decltype(&zip_fclose) fclose;
  decltype(&zip_file_get_error) file_get_error;
  decltype(&zip_fopen_index) fopen_index;
  decltype(&zip_fread) fread;
  decltype(&zip_get_error) get_error;
  decltype(&zip_get_num_entries) get_num_entries;
  decltype(&zip_open_from_source) open_from_source;
  decltype(&zip_source_buffer_create) source_buffer_create;
  decltype(&zip_source_buffer_fragment_create) source_buffer_fragment_create;
  decltype(&zip_source_filep_create) source_filep_create;
  decltype(&zip_source_free) source_free;
  decltype(&zip_stat_index) stat_index;
  decltype(&zip_stat_init) stat_init;
};

// libzip, loaded on the first call and kept for the rest of the run. Fails with "read zip file"
// and the dynamic loader's description where the library or one of its functions is missing.
Result<const ZipLibrary*> zip_library();

}  // namespace tilegrab
