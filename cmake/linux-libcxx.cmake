# Builds the programs for this machine with clang++ and LLVM's C++ library, libc++ (the library of
# macOS and FreeBSD), from Debian's clang, libc++-dev and libc++abi-dev. Naming the system makes
# it a target's build, which makes only the programs: the suite keeps this machine's own library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_HOST_SYSTEM_PROCESSOR})
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
use_compiler(clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)
