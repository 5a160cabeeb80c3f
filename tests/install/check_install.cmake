# check_install.cmake - installs the build into a fresh prefix and runs what was installed
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

# The gzip-compressed manual pages and the copyright and changelog files are the packages' alone.
file(GLOB_RECURSE package_only_files "${PREFIX}/*.gz" "${PREFIX}/share/doc/*")
if(package_only_files)
  message(FATAL_ERROR "cmake --install installed files that only the packages take: "
    "${package_only_files}")
endif()

set(man_page "${PREFIX}/${MANDIR}/man1/tilegrab.1")
if(NOT EXISTS "${man_page}")
  message(FATAL_ERROR "manual page not installed at ${man_page}")
endif()

# A snapshot of the sample's last pack, in the extended mode.
file(SIZE "${SAMPLE}" sample_bytes)
math(EXPR pack_count "${sample_bytes} / 24")
set(image "${PREFIX}/demo.png")
execute_process(COMMAND "${PREFIX}/${BINDIR}/tilegrab" "${SAMPLE}" "${image}" ${pack_count} cdeg
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed tilegrab ended with ${status}: ${errors}")
endif()
if(NOT EXISTS "${image}")
  message(FATAL_ERROR "installed tilegrab wrote no ${image}")
endif()
file(READ "${image}" signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${image} does not start with the PNG signature: ${signature}")
endif()

# tilegrab-video and its manual page are installed beside tilegrab, and the binary runs.
if(NOT EXISTS "${PREFIX}/${MANDIR}/man1/tilegrab-video.1")
  message(FATAL_ERROR "manual page not installed at ${PREFIX}/${MANDIR}/man1/tilegrab-video.1")
endif()
execute_process(COMMAND "${PREFIX}/${BINDIR}/tilegrab-video" --version
  RESULT_VARIABLE status OUTPUT_VARIABLE version ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT version MATCHES "^tilegrab-video ")
  message(FATAL_ERROR "installed tilegrab-video --version ended with ${status}: ${version}${errors}")
endif()
