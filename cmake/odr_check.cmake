# odr_check.cmake - with TILEGRAB_CHECK_ODR, two definitions of one name fail the link
#
# Every target is compiled for link-time optimisation, and GCC then sees the definitions of a name
# from all the files of a program side by side: where two differ (a constant of two types, a class
# laid out twice, an inline function with two bodies), -Werror=odr fails the link. Without it
# the linker keeps one of them silently, and code that was written against the other reads the
# wrong thing. The odr preset turns it on, and CI builds that preset for its memcheck run
# (scripts/run-memcheck.sh). An incremental build with it links every program again in full, a
# minute where the release preset takes seconds.
option(TILEGRAB_CHECK_ODR "Link with link-time optimisation, failing on any ODR violation (GCC)"
       OFF)
if(TILEGRAB_CHECK_ODR)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "TILEGRAB_CHECK_ODR needs GCC, whose link-time optimiser reports "
                        "ODR violations; CMAKE_CXX_COMPILER is ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # For the targets made from here on: -flto=auto, and gcc-ar for the static libraries.
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  add_link_options(-Wodr -Werror=odr -Werror=lto-type-mismatch)
endif()
