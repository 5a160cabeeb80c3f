# layers.cmake - one library per folder of src/, each seeing the headers of what it links only
#
# Headers are included as "<folder>/<name>.hpp" throughout. A library's include directory is not
# src/ but a folder of the build tree that holds one symbolic link, <folder> -> src/<folder>. A
# source file then finds the headers of its own folder and of the libraries it links, and no
# other: an include that goes up a layer, or across to a folder not linked, does not build.

# tilegrab_add_layer(FOLDER SOURCES...): the static library tilegrab_FOLDER of src/FOLDER/.
function(tilegrab_add_layer folder)
  add_library(tilegrab_${folder} STATIC ${ARGN})
  target_link_libraries(tilegrab_${folder} PRIVATE tilegrab_warnings)
  tilegrab_include_folder(tilegrab_${folder} ${folder})
endfunction()

# tilegrab_include_folder(TARGET FOLDER): TARGET, and whatever links it, include the headers of
# src/FOLDER/ as "FOLDER/name.hpp".
function(tilegrab_include_folder target folder)
  set(root "${PROJECT_BINARY_DIR}/include_roots/${folder}")
  set(link "${root}/${folder}")
  set(linked "")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" linked)
  endif()
  # Made again where the source tree has moved since the last configure.
  if(NOT linked STREQUAL "${PROJECT_SOURCE_DIR}/src/${folder}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
  # Failure reports name the place in the source, headers included: a header reached through
  # the link is named by its path under src/, as it is in the repository. The map comes after
  # the project's own (warnings.cmake), so GCC, which takes the last that matches, takes it
  # first; clang takes the longest.
  get_property(mapped GLOBAL PROPERTY tilegrab_mapped_include_folders)
  if(NOT folder IN_LIST mapped)
    set_property(GLOBAL APPEND PROPERTY tilegrab_mapped_include_folders ${folder})
    target_compile_options(tilegrab_warnings INTERFACE "-fmacro-prefix-map=${root}/=src/")
  endif()
endfunction()

# tilegrab_compile_as_layer(TARGET FOLDER): TARGET compiles with the headers that the sources of
# src/FOLDER/ see: that folder's and those of every library tilegrab_FOLDER links, privately or
# not. Call it once the library's links are all declared.
function(tilegrab_compile_as_layer target folder)
  get_target_property(links tilegrab_${folder} LINK_LIBRARIES)
  target_link_libraries(${target} PRIVATE tilegrab_${folder} ${links})
endfunction()

# tilegrab_refuse_ffmpeg_headers(TARGET): TARGET, the header checks of its folder and its layer
# probes cannot include a header of FFmpeg's. Those lie among the system's headers, which every
# source reaches, so each is shadowed by a header of the same path, in a folder searched before
# the system's, that stops the build and says why.
function(tilegrab_refuse_ffmpeg_headers target)
  set(root "${PROJECT_BINARY_DIR}/refused_headers/ffmpeg")
  foreach(folder IN LISTS FFMPEG_INCLUDE_DIRS ITEMS /usr/include)
    file(GLOB headers RELATIVE "${folder}" CONFIGURE_DEPENDS "${folder}/libav*/*.h"
      "${folder}/libsw*/*.h" "${folder}/libpostproc/*.h")
    foreach(header IN LISTS headers)
      file(CONFIGURE OUTPUT "${root}/${header}"
        CONTENT "#error \"${header}: FFmpeg's headers are refused to this layer\"\n" @ONLY)
    endforeach()
  endforeach()
  add_library(${target}_without_ffmpeg INTERFACE)
  target_include_directories(${target}_without_ffmpeg BEFORE INTERFACE "${root}")
  target_link_libraries(${target} PRIVATE ${target}_without_ffmpeg)
endfunction()

# tilegrab_check_layer_headers(FOLDER...): each header of each folder compiles on its own with
# what its folder links, in the default build. A header that includes one of a folder its own
# folder does not link fails there, even where only higher layers include it.
function(tilegrab_check_layer_headers)
  foreach(folder IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/src"
      "${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp")
    set(sources)
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "\\.hpp$" ".cpp" source "${header}")
      set(source "${PROJECT_BINARY_DIR}/header_checks/${source}")
      file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n" @ONLY)
      list(APPEND sources "${source}")
    endforeach()
    add_library(tilegrab_${folder}_headers OBJECT ${sources})
    tilegrab_compile_as_layer(tilegrab_${folder}_headers ${folder})
  endforeach()
endfunction()
