# dependencies.cmake - the Debian libraries tilegrab links against
find_package(ICU REQUIRED COMPONENTS uc)

# ISA-L ships neither a CMake package nor (on Debian 12) a pkg-config file we can rely on.
find_path(ISAL_INCLUDE_DIR NAMES isa-l/igzip_lib.h REQUIRED)
find_library(ISAL_LIBRARY NAMES isal REQUIRED)
add_library(isal::isal UNKNOWN IMPORTED)
set_target_properties(isal::isal PROPERTIES
  IMPORTED_LOCATION "${ISAL_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ISAL_INCLUDE_DIR}")

# tilegrab_soname_of(LIBRARY VARIABLE): VARIABLE is the soname of the shared library LIBRARY, the
# name a program that loads it itself opens it by.
function(tilegrab_soname_of library variable)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library}
    OUTPUT_VARIABLE headers RESULT_VARIABLE dumped)
  if(NOT dumped EQUAL 0 OR NOT headers MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no SONAME in ${library} (read with ${CMAKE_OBJDUMP} -p)")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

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

# FFmpeg's libraries encode and mux tilegrab-video's videos (src/av/, src/sound/, src/video/):
# libavcodec's H.264 encoders (libx264) and its sound encoders, libavformat's containers,
# libswscale's colour conversion, libswresample's conversion of sound to the encoder's rate and
# channels.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample
  libavutil)

# libavfilter changes the sound's key, tempo and channel (src/sound/sound_filter.cpp): its pan
# filter, and its rubberband filter, Rubber Band's library. tilegrab-video compiles against its
# headers and loads it, by the soname of the library found here, only for a sound that changes:
# linked as usual, it and the thirty libraries it brings in would be loaded by every run, 12 MB
# and 20 ms more (src/sound/filter_library.hpp).
pkg_check_modules(LIBAVFILTER REQUIRED libavfilter)
add_library(tilegrab_libavfilter_header INTERFACE)
target_include_directories(tilegrab_libavfilter_header SYSTEM INTERFACE
  ${LIBAVFILTER_INCLUDE_DIRS})
find_library(TILEGRAB_LIBAVFILTER_LIBRARY NAMES avfilter HINTS ${LIBAVFILTER_LIBRARY_DIRS}
  REQUIRED)
tilegrab_soname_of(${TILEGRAB_LIBAVFILTER_LIBRARY} TILEGRAB_LIBAVFILTER_SONAME)

# libzip reads the zip archives that songs come in (src/input/zip_archive.cpp): the archive's
# directory first, then only the members a song needs, each unpacked into memory with its CRC
# checked. The programs compile against its header and load the library by its soname when a
# zip is read (src/input/zip_library.hpp says why); the soname is that of the library found here.
pkg_check_modules(LIBZIP REQUIRED libzip>=1.7)
add_library(tilegrab_libzip_header INTERFACE)
target_include_directories(tilegrab_libzip_header SYSTEM INTERFACE ${LIBZIP_INCLUDE_DIRS})
find_library(TILEGRAB_LIBZIP_LIBRARY NAMES zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
tilegrab_soname_of(${TILEGRAB_LIBZIP_LIBRARY} TILEGRAB_LIBZIP_SONAME)
