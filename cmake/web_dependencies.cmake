# web_dependencies.cmake - what the WebAssembly build of the web player takes from the build machine
#
# The decoder and the renderer need two header-only libraries of the Debian packages the native
# build uses: tl::expected and Highway. emscripten looks for headers in its own system root only,
# so each is seen through a link in the build tree to its one folder, and none of the machine's
# other headers (its C library's above all) comes into the WebAssembly build.
set(tilegrab_host_headers "${PROJECT_BINARY_DIR}/host_headers")

# tilegrab_host_header_library(TARGET FOLDER HEADER): TARGET, an interface library of the headers
# in /usr/include/FOLDER, found by HEADER.
function(tilegrab_host_header_library target folder header)
  find_path(${folder}_host_include_dir NAMES ${folder}/${header} PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY "${tilegrab_host_headers}")
  file(CREATE_LINK "${${folder}_host_include_dir}/${folder}" "${tilegrab_host_headers}/${folder}"
    SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} INTERFACE "${tilegrab_host_headers}")
endfunction()

tilegrab_host_header_library(tl::expected tl expected.hpp)
tilegrab_host_header_library(hwy::hwy hwy highway.h)
# ICU's headers, for the UTF-8 macros with which common quotes the names of zip members; its
# library stays out (web/src/unicode_lookups.cpp).
tilegrab_host_header_library(tilegrab_icu_headers unicode utf8.h)
