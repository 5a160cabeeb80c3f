# packaging.cmake - the Debian package, built by CPack from the install rules:
#   cpack --preset release      (writes build/release/package/tilegrab_<version>_<arch>.deb)
# Include it after every install rule: the package takes all installed components but one.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tilegrab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tilegrab developers <tilegrab@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The first line is the package's synopsis; the rest is its long description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decode CD+G and CD+EG karaoke graphics into PNG frames")
set(CPACK_PACKAGE_DESCRIPTION [[
tilegrab reads the subcode graphics of karaoke discs (CD+G, and the
extended CD+EG) from .cdg files of raw 24-byte packs and reproduces what a
player's screen shows, as 312 x 216 PNG files.

It takes a snapshot of the screen at a given pack, writes every screen that
stays unchanged for a given time, or prints how long the screens stay. It is
meant for people who curate and convert karaoke libraries: one process per
file, no configuration, and a report with exit status 101 for every file
that fails.

tilegrab-video makes one H.264 video of a song with its sound (MP3+G pairs),
every screen from its first pack to the next, through FFmpeg's libraries.]])

set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# tilegrab_<version>_<arch>.deb; the architecture is dpkg's own (dpkg --print-architecture).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends comes from dpkg-shlibdeps, run on the binary: the runtime library packages of whatever it
# links, never their -dev packages, and never a list kept by hand here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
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

# /usr/share/doc/tilegrab/copyright: the licence of LICENSE and those of the code of other
# projects compiled into the program, in Debian's machine-readable form (packaging/copyright.in).
# The holder and the terms come from LICENSE itself, the terms as DEP-5 text: each line indented
# by one space, an empty line written as " .".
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
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${package_doc_dir}/copyright @ONLY)

# /usr/share/doc/tilegrab/changelog.gz: CHANGELOG.md in the form of a Debian changelog, which is
# what lintian and dpkg read there for a package whose version has no Debian revision. The
# conversion stops the build when CHANGELOG.md's newest version is not this one. gzip -n keeps
# names and times out, so the same text always gives the same bytes.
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

# Only the package takes these: a plain `cmake --install` leaves the component out.
install(FILES ${package_doc_dir}/copyright ${package_doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT package_doc EXCLUDE_FROM_ALL)

# Every component but the plain manual page: the package installs the gzip-compressed one instead.
# CPack picks components only in a component install; all of them still go into one package.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL man_page)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

include(CPack)
