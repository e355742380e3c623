# stop_missing(WHAT...): stops a configure that lacks what this machine can install, WHAT (its
# pieces joined) naming it and its Debian package. It leaves WHAT in the build folder's file
# `missing` too, which ./run and a leg's fixture repeat in one line (./run then ends with status
# 1); the top CMakeLists.txt removes the file as each configure starts.
function(stop_missing)
  string(CONCAT what ${ARGN})
  file(WRITE ${CMAKE_BINARY_DIR}/missing "${what}\n")
  message(FATAL_ERROR "This build needs what is missing here: ${what}")
endfunction()
