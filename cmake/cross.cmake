# Shared by the toolchain files, which set CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR and
# CROSS_TRIPLE first: Debian's cross compiler for that triple, with its libraries in /usr/TRIPLE.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
use_compiler(${CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(CMAKE_SYSTEM_NAME STREQUAL Windows)
  # Static, so that each .exe runs alone, without MinGW's runtime DLLs beside it; and without
  # the link's time, so that the same sources give the same bytes (a package's strip then
  # stamps SOURCE_DATE_EPOCH).
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
endif()
