# check_demo_sample.cmake - regenerates the bundled sample and compares it with the committed one
execute_process(COMMAND "${GENERATOR}" "${REGENERATED}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_demo_cdg failed: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${COMMITTED}" "${REGENERATED}"
  RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is stale: regenerate it with "
    "`cmake --build <build> --target demo_sample` and commit it")
endif()
