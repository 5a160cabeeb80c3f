# packaging.cmake - the Debian packages tilegrab and tilegrab-video, built by CPack from the
# install rules:
#   cpack --preset release      (writes build/release/package/<package>_<version>_<arch>.deb)
# Include it after every install rule. Each package is the install component of the same name:
# its program, and the files only a package takes (its gzip-compressed manual page, its copyright
# file and the changelog), which are EXCLUDE_FROM_ALL in that component. The plain manual pages
# (component man_page) are for `cmake --install` alone.

set(tilegrab_packages tilegrab tilegrab-video)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tilegrab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tilegrab developers <tilegrab@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# One package per component, each with its own name, synopsis (the first line of its
# description), long description and section. Nothing else is shared but the version, the
# maintainer and the source they come from.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL ${tilegrab_packages})

set(CPACK_DEBIAN_TILEGRAB_PACKAGE_NAME tilegrab)
set(CPACK_DEBIAN_TILEGRAB_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TILEGRAB_DESCRIPTION [[
decode CD+G and CD+EG karaoke graphics into PNG frames
tilegrab reads the subcode graphics of karaoke discs (CD+G, and the
extended CD+EG) from .cdg files of raw 24-byte packs and reproduces what a
player's screen shows, as 312 x 216 PNG files.

It takes a snapshot of the screen at a given pack, writes every screen that
stays unchanged for a given time, or prints how long the screens stay. It is
meant for people who curate and convert karaoke libraries: one process per
file, no configuration, and a report with exit status 101 for every file
that fails.

Videos of songs come from tilegrab-video, in a package of its own, so that
this one needs no FFmpeg library.]])

set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_NAME tilegrab-video)
set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_SECTION video)
set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_SOURCE tilegrab)
set(CPACK_DEBIAN_TILEGRAB-VIDEO_DESCRIPTION [[
make CD+G and CD+EG karaoke songs into H.264 videos
tilegrab-video reads the subcode graphics of a karaoke song (CD+G, and the
extended CD+EG) from a .cdg file of raw 24-byte packs and makes one H.264
video of it with its sound, such as the MP3 of an MP3+G pair.

Every screen the song shows is one frame, from its first pack to the next
screen's, in a time base of 1/300 s, or at a constant frame rate for editors
that need one; a lossless mode keeps every frame equal to the screen. It
encodes through FFmpeg's libraries (libx264 for H.264), and a run that fails
or is interrupted leaves no file behind.

It comes from tilegrab, whose package takes PNG snapshots and held frames
without FFmpeg.]])

# Up to 0.4.0 the tilegrab package carried tilegrab-video as well; a later tilegrab-video takes
# its files over from those versions (and the tilegrab of then must go with them), which dpkg
# allows only when the package says so. The version being built must be later than that for the
# relation to be right, so a build of 0.4.0 itself leaves it out.
set(tilegrab_last_combined_version 0.4.0)
if(PROJECT_VERSION VERSION_GREATER tilegrab_last_combined_version)
  set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_BREAKS "tilegrab (<= ${tilegrab_last_combined_version})")
  set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_REPLACES "tilegrab (<= ${tilegrab_last_combined_version})")
endif()

set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# <package>_<version>_<arch>.deb; the architecture is dpkg's own (dpkg --print-architecture).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends comes from dpkg-shlibdeps, run on each package's binary: the runtime library packages of
# whatever it links, never their -dev packages, and never a list kept by hand here. So only
# tilegrab-video's names FFmpeg's libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Two libraries come in otherwise: both programs load libzip only when a song is zipped
# (src/input/zip_library.hpp), and tilegrab-video loads libavfilter only when a sound changes
# (src/sound/filter_library.hpp), so dpkg-shlibdeps, which reads what a binary links, cannot see
# them. The package that holds the library the build found goes into the Depends of each
# program that loads it: for libzip at the version whose functions the programs call, for
# libavfilter at the version built against (its functions and structures are those of its
# headers), without the Debian revision.
# tilegrab_owning_package(LIBRARY VERSION VARIABLE): VARIABLE is "package (>= VERSION)" for the
# Debian package that holds LIBRARY, with the package's own version where VERSION is empty; empty
# where no package holds it.
function(tilegrab_owning_package library version variable)
  file(REAL_PATH "${library}" file)
  execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owner
    RESULT_VARIABLE owner_found ERROR_QUIET)
  set(${variable} "" PARENT_SCOPE)
  if(NOT owner_found EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)")
    message(STATUS "no Debian package holds ${file}: the packages will not depend on it")
    return()
  endif()
  set(package "${CMAKE_MATCH_1}")
  if(version STREQUAL "")
    execute_process(COMMAND dpkg-query -W -f=\${Version} "${package}" OUTPUT_VARIABLE version)
    string(REGEX REPLACE "-[^-]*$" "" version "${version}")
  endif()
  set(${variable} "${package} (>= ${version})" PARENT_SCOPE)
endfunction()
tilegrab_owning_package("${TILEGRAB_LIBZIP_LIBRARY}" 1.7.0 libzip_depends)
tilegrab_owning_package("${TILEGRAB_LIBAVFILTER_LIBRARY}" "" libavfilter_depends)
set(CPACK_DEBIAN_TILEGRAB_PACKAGE_DEPENDS "${libzip_depends}")
set(tilegrab_video_depends ${libzip_depends} ${libavfilter_depends})
list(JOIN tilegrab_video_depends ", " tilegrab_video_depends)
set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_DEPENDS "${tilegrab_video_depends}")
# Both programs unpack a zip's Deflate64 members with 7-Zip's program where it is installed
# (src/input/seven_zip.hpp), and say what to install where it is not: recommended, not required.
set(CPACK_DEBIAN_TILEGRAB_PACKAGE_RECOMMENDS "7zip")
set(CPACK_DEBIAN_TILEGRAB-VIDEO_PACKAGE_RECOMMENDS "7zip")
# Without dpkg-shlibdeps (package dpkg-dev) CPack only warns and writes an empty Depends; cpack
# reads this file before it packs, so it stops instead.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT [[
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(dpkg_shlibdeps dpkg-shlibdeps)
  if(NOT dpkg_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps is missing: install dpkg-dev (scripts/install-deps.sh --ci)")
  endif()
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

# An install rule in any other component would go into no package and be lost from both without a
# word; the component a rule names is its package.
get_cmake_property(tilegrab_components COMPONENTS)
list(REMOVE_ITEM tilegrab_components ${tilegrab_packages} man_page)
if(tilegrab_components)
  list(JOIN tilegrab_components ", " unpackaged)
  list(JOIN tilegrab_packages " or " packaged)
  message(FATAL_ERROR "install rules in components that no package takes: ${unpackaged}"
    " (give each the COMPONENT of its package: ${packaged})")
endif()

# /usr/share/doc/<package>/copyright: the licence of LICENSE and those of the code of other
# projects compiled into the package's program, in Debian's machine-readable form
# (packaging/copyright.in). Both programs hold the same code of other projects; the Comment of
# each says what its program is made of and which libraries it loads. The holder and the terms
# come from LICENSE itself, the terms as DEP-5 text: each line indented by one space, an empty
# line written as " .".
set(package_doc_dir ${PROJECT_BINARY_DIR}/package_doc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
if(NOT license_text MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE does not start with its title and its copyright line")
endif()
set(TILEGRAB_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" license_terms)
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " TILEGRAB_LICENSE_TERMS " ${license_terms}")

set(tilegrab_contents [[
/usr/bin/tilegrab is tilegrab's own code with code of three other projects
compiled in from their header files: Highway's, tl::expected's, and the UTF-8
macros of ICU. Their paragraphs below name those headers as the build includes
them from /usr/include, with their licences as Debian ships them. ISA-L,
libdeflate, libzip, ICU's library and the C and C++ runtime libraries are
shared libraries that the program loads from packages of their own.]])
set(tilegrab-video_contents [[
/usr/bin/tilegrab-video is tilegrab's own code with code of three other
projects compiled in from their header files: Highway's, tl::expected's, and
the UTF-8 macros of ICU. Their paragraphs below name those headers as the build
includes them from /usr/include, with their licences as Debian ships them.
FFmpeg's libraries (libavformat, libavcodec, libswscale, libswresample and
libavutil, libx264 through libavcodec, and libavfilter with Rubber Band's
library, loaded when a sound's key, tempo or channel changes), libzip, ICU's
library and the C and C++ runtime libraries are shared libraries that the
program loads from packages of their own; of FFmpeg's headers it uses
declarations and constants only, no code.]])
set(runtime_note [[
As in any C++ program, the binary also holds start-up code of the C library
and the compiler and instances of the C++ library's templates, which their
licences' exceptions for such code leave free of conditions.]])
foreach(package IN LISTS tilegrab_packages)
  string(REPLACE "\n" "\n " TILEGRAB_PACKAGE_CONTENTS "${${package}_contents}\n${runtime_note}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${package_doc_dir}/${package}/copyright
    @ONLY)
endforeach()

# /usr/share/doc/<package>/changelog.gz: CHANGELOG.md in the form of a Debian changelog, which is
# what lintian and dpkg read there for a package whose version has no Debian revision. Its entries
# name the source, tilegrab, as Debian's do for every package built from one; both packages carry
# the same file. The conversion stops the build when CHANGELOG.md's newest version is not this
# one. gzip -n keeps names and times out, so the same text always gives the same bytes.
find_program(AWK_EXECUTABLE NAMES mawk gawk awk REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${package_doc_dir}/changelog.gz
  COMMAND ${AWK_EXECUTABLE} -v package=${CPACK_PACKAGE_NAME} -v version=${PROJECT_VERSION}
          -v "maintainer=${CPACK_PACKAGE_CONTACT}" -v output=changelog
          -f ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.awk ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  COMMAND ${GZIP_EXECUTABLE} -9n --force changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.awk
  WORKING_DIRECTORY ${package_doc_dir}
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${package_doc_dir}/changelog.gz)

# Only the packages take these: a plain `cmake --install` leaves them out.
foreach(package IN LISTS tilegrab_packages)
  install(FILES ${package_doc_dir}/${package}/copyright ${package_doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
