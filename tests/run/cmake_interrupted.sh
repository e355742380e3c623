#!/bin/sh
# cmake as CMake 4 ends when Ctrl-C stops a build: with status 130, saying nothing, where CMake 3
# dies of the signal. Only the build (scripts/build.cmake) is stopped so; any other command runs
# the real cmake, CMAKE_ITSELF.
case " $* " in
  *"/scripts/build.cmake "*) exit 130 ;;
esac
exec "$CMAKE_ITSELF" "$@"
