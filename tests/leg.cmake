# A leg's fixture, run by ctest from the default tree: configures and builds TARGET's tree from
# its preset, with warnings as errors when the default tree has them. NEEDS, when set, says what
# the leg lacks, and stops it first.
cmake_minimum_required(VERSION 3.22)
if(NEEDS)
  message(FATAL_ERROR "${NEEDS}")
endif()
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(warnings)
if(WARNINGS_AS_ERRORS)
  set(warnings -DCMAKE_COMPILE_WARNING_AS_ERROR=${WARNINGS_AS_ERRORS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --preset ${TARGET} ${warnings}
  WORKING_DIRECTORY ${source} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build --preset ${TARGET} --parallel 3
  WORKING_DIRECTORY ${source} COMMAND_ERROR_IS_FATAL ANY)
