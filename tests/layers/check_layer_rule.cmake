# check_layer_rule.cmake - builds the layer probes: the allowed ones compile, the refused ones
# fail for want of the header they include (or on its refusal), and no source of src/ reaches past the rule with a
# path relative to its own folder.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DALLOWED=target=header,... -DREFUSED=... -P ...

string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" refused "${REFUSED}")

function(build_probe target result_var output_var)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(probe IN LISTS allowed)
  string(REPLACE "=" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  build_probe(${target} result output)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${target}: including ${header} should build:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

foreach(probe IN LISTS refused)
  string(REPLACE "=" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  build_probe(${target} result output)
  # GCC says "HEADER: No such file or directory", clang "'HEADER' file not found"; a header
  # refused to a layer (layers.cmake) says so.
  string(FIND "${output}" "${header}" named)
  if(result EQUAL 0)
    message(SEND_ERROR "${target}: including ${header} built; the layer rule does not hold")
    math(EXPR failures "${failures} + 1")
  elseif(named EQUAL -1 OR NOT output MATCHES "No such file|file not found|refused to this layer")
    message(SEND_ERROR "${target}: failed, but not for want of ${header}:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# A source file finds "../folder/name.hpp" beside its own folder whatever it links.
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.hpp")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" relative REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
  if(relative)
    message(SEND_ERROR "${source}: an include by a relative path: ${relative}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layer rule check(s) failed")
endif()
list(LENGTH allowed allowed_count)
list(LENGTH refused refused_count)
message(STATUS "${allowed_count} allowed includes built, ${refused_count} refused")
