# Cross-builds the programs for 32-bit x86 Linux (i386) with Debian's g++-i686-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_TRIPLE i686-linux-gnu)
set(DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
