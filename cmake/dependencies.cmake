# dependencies.cmake - the Debian libraries tilegrab links against
find_package(ICU REQUIRED COMPONENTS uc)

# ISA-L ships neither a CMake package nor (on Debian 12) a pkg-config file we can rely on.
find_path(ISAL_INCLUDE_DIR NAMES isa-l/igzip_lib.h REQUIRED)
find_library(ISAL_LIBRARY NAMES isal REQUIRED)
add_library(isal::isal UNKNOWN IMPORTED)
set_target_properties(isal::isal PROPERTIES
  IMPORTED_LOCATION "${ISAL_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ISAL_INCLUDE_DIR}")

# libdeflate's Adler-32, the checksum of every PNG's zlib stream: on processors with AVX-512 it
# reads a frame about four times as fast as igzip's own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

# xxHash gives the digests of the songs and sounds a video's record holds, and the hash that
# splits a library into shards (src/library/); header only, compiled inline (XXH_INLINE_ALL), so
# the programs load no library of it.
find_path(XXHASH_INCLUDE_DIR NAMES xxhash.h REQUIRED)
add_library(tilegrab_xxhash_header INTERFACE)
target_include_directories(tilegrab_xxhash_header SYSTEM INTERFACE ${XXHASH_INCLUDE_DIR})

# tl::expected carries every fallible result (common/result.hpp); header only.
find_package(tl-expected REQUIRED)

# Google Highway: each vector kernel is written once and compiled for every instruction set; the
# best one the processor runs is chosen when the program runs.
find_package(hwy REQUIRED)

# FFmpeg's libraries encode and mux tilegrab-video's videos (src/video/): libavcodec's H.264
# encoders (libx264) and its AAC encoder, libavformat's containers, libswscale's colour
# conversion, libswresample's conversion of sound to the AAC encoder's rate and channels.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample
  libavutil)

# libzip reads the zip archives that songs come in (src/input/zip_archive.cpp): the archive's
# directory first, then only the members a song needs, each unpacked into memory with its CRC
# checked. The programs compile against its header and load the library by its soname when a
# zip is read (src/input/zip_library.hpp says why); the soname is that of the library found here.
pkg_check_modules(LIBZIP REQUIRED libzip>=1.7)
add_library(tilegrab_libzip_header INTERFACE)
target_include_directories(tilegrab_libzip_header SYSTEM INTERFACE ${LIBZIP_INCLUDE_DIRS})
find_library(TILEGRAB_LIBZIP_LIBRARY NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${TILEGRAB_LIBZIP_LIBRARY}
  OUTPUT_VARIABLE libzip_headers RESULT_VARIABLE libzip_dumped)
if(NOT libzip_dumped EQUAL 0 OR NOT libzip_headers MATCHES "SONAME +([^ \n]+)")
  message(FATAL_ERROR "no SONAME in ${TILEGRAB_LIBZIP_LIBRARY} (read with ${CMAKE_OBJDUMP} -p)")
endif()
set(TILEGRAB_LIBZIP_SONAME "${CMAKE_MATCH_1}")
