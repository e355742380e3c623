# The source tarball, as CPack's External generator runs it for `package_source`: in a git
# checkout the tree as committed (git makes it); in an unpacked tarball the tarball's own files,
# which its `packaging/files.txt` lists (a data file that a learner put there stays out);
# anywhere else the tree's files less build/ and every CMake build folder in it. The list goes
# into every tarball. Each tree is packed the same way (names sorted, owner root, modes fixed,
# the changelog's time), so the same files give the same bytes, on any day. The tarball must hold
# the programs' sources, the licence and the manual pages; what is missing is refused in one
# line (cpack.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
list(GET CPACK_SOURCE_INSTALLED_DIRECTORIES 0 tree)
set(name ${CPACK_PACKAGE_FILE_NAME})
set(stage ${CPACK_TOPLEVEL_DIRECTORY}/stage)
set(list packaging/files.txt)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${name})

# GNU tar's options, tried on an empty folder: busybox's and the BSDs' tar lack them.
set(ENV{LC_ALL} C)
set(tar tar --sort=name --owner=0 --group=0 --numeric-owner --mode=u+rwX,go=rX
  --mtime=@$ENV{SOURCE_DATE_EPOCH} --format=gnu)
execute_process(COMMAND ${tar} --create --file=${stage}.probe --directory=${stage} ${name}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(REMOVE ${stage}.probe)
if(NOT status EQUAL 0)
  refuse("The source tarball is made with GNU tar, for its sorted names and fixed owners,"
    " modes and time, which the tar here does not take (Debian: apt-get install tar)")
endif()

if(EXISTS ${tree}/.git)
  execute_process(COMMAND git -C ${tree} archive --format=tar HEAD
                  COMMAND tar -x -C ${stage}/${name}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND git -C ${tree} ls-files OUTPUT_VARIABLE files COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
else()
  set(files)
  if(EXISTS ${tree}/${list})
    file(STRINGS ${tree}/${list} files ENCODING UTF-8)
  else()
    file(GLOB_RECURSE caches ${tree}/*/CMakeCache.txt)
    set(skipped ${tree}/build/)
    foreach(cache IN LISTS caches)
      get_filename_component(folder ${cache} DIRECTORY)
      list(APPEND skipped ${folder}/)
    endforeach()
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
    foreach(file IN LISTS found)
      set(in ON)
      foreach(folder IN LISTS skipped)
        string(FIND ${tree}/${file} ${folder} at)
        if(at EQUAL 0)
          set(in OFF)
        endif()
      endforeach()
      if(in)
        list(APPEND files ${file})
      endif()
    endforeach()
  endif()
  foreach(file IN LISTS files)
    if(NOT file STREQUAL list)
      get_filename_component(folder ${stage}/${name}/${file} DIRECTORY)
      file(COPY ${tree}/${file} DESTINATION ${folder})
    endif()
  endforeach()
endif()
list(APPEND files ${list})
list(REMOVE_DUPLICATES files)
list(SORT files)
list(JOIN files "\n" text)
file(WRITE ${stage}/${name}/${list} "${text}\n")

set(lacks)
set(holds LICENSE CMakeLists.txt)
foreach(program IN LISTS CPACK_PROGRAMS)
  list(APPEND holds man/${program}.1 ${program}/CMakeLists.txt)
endforeach()
foreach(file IN LISTS holds)
  if(NOT EXISTS ${stage}/${name}/${file})
    list(APPEND lacks ${file})
  endif()
endforeach()
if(lacks)
  list(JOIN lacks ", " lacks)
  refuse("The source tarball would come out without ${lacks}")
endif()

execute_process(COMMAND ${tar} --create --directory=${stage} ${name}
  COMMAND gzip -9n
  OUTPUT_FILE ${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.gz
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
set(CPACK_EXTERNAL_BUILT_PACKAGES ${CPACK_TOPLEVEL_DIRECTORY}/${name}.tar.gz)
