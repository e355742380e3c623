# A Windows leg's other fixture: boots the Wine prefix that WINEPREFIX names through the leg's
# RUNNER, so that no case starts on a Wine that is still setting itself up. The Wine server that
# this starts writes to the log, not to ctest's pipe, which would keep ctest waiting for it.
if(NOT RUNNER)
  message(FATAL_ERROR "no Wine loader: see the leg's build")
endif()
get_filename_component(folder $ENV{WINEPREFIX} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${RUNNER} wineboot --init
  OUTPUT_FILE $ENV{WINEPREFIX}.log ERROR_FILE $ENV{WINEPREFIX}.log
  TIMEOUT 240 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wineboot in $ENV{WINEPREFIX}: ${status} (log: $ENV{WINEPREFIX}.log)")
endif()
