# One row of ./run's table (tests/CMakeLists.txt), run by ctest: runs SOURCE's run with ARGS
# and ENV, with no standard input, and says how it went wrong when its status is not STATUS,
# its standard error not LINES lines (- for any number) with the last matching ERR, or its
# standard output does not match OUT. Those patterns write a line feed as \n. The row works in a
# folder of its own, WORK and a random suffix, made afresh for each run of it and removed after,
# so that two runs of one tree at once keep apart. Each folder that a row makes stands beside its
# lock, FOLDER.lock, which the row holds until it ends, however it ends (file(LOCK), which goes
# with the process): a row first removes, beside its own, each folder whose lock no process
# holds, and any without a lock, which the lock, made before its folder and removed after it,
# shows to be left over. So what a killed row left goes with the next row, and a live row's
# folder stays. Nothing that a row starts outlives it: its command runs in its process group,
# or in a group of its own with its interrupter (INTERRUPT), which sees to it. The row:
# - COPY runs a copy of the tree made there (its files less build folders), since such a run
#   configures and builds, in the folder FOLDER (in which SEMICOLON stands for ';'); BROKEN
#   breaks the copy's tandem; NOSUITE empties its tests/CMakeLists.txt, for a row that needs the
#   programs alone, so that no build of the copy builds the suite too; OLDER has its scripts/build.cmake take this CMake for one older
#   than 3.22, as no CMake here is; TABLE adds rows to its cmake/targets.txt (\t standing for a tab);
#   MOVED runs ./run FIRST (tandem when not given) in the copy first, then copies that built tree
#   elsewhere and runs the row in the new copy, and fails where the first copy's files changed;
#   READONLY runs ./run FIRST in the copy too, then the row with the copy on a read-only
#   filesystem (in a mount namespace of its own, which needs root);
# - BARE gives the run a PATH of only the POSIX tools that ./run needs, bash among them unless
#   NOBASH, and TOOLS, each NAME or NAME=PROGRAM, for PROGRAM under another name;
# - SH starts it with sh, LINK through a symbolic link, TTY at a terminal (script's), whose
#   output is then the row's standard output;
# - FULL gives it /dev/full as standard error, where every write fails;
# - INTERRUPT sends its process group SIGINT after that many seconds, as Ctrl-C does, through
#   INTERRUPTER (interrupt.cpp);
# - NEEDS names programs that the row needs on the PATH, without which it says that it is
#   skipped. So does a row where bash is missing (but for NOBASH), one that builds (COPY) where
#   COMPILER, the compiler that the suite was built with, is missing, and one that PACKS where
#   WORK's path holds a bracket, in which CPack loses a package's files.
cmake_minimum_required(VERSION 3.22)
if(NOT NOBASH)
  list(APPEND NEEDS bash)
endif()
foreach(program IN LISTS NEEDS)
  find_program(found ${program} NO_CACHE)
  if(NOT found)
    message("skipped: the row needs ${program}, which is not on the PATH")
    return()
  endif()
endforeach()
# FOLDER, made afresh beside its lock, once what ended rows left beside it (their names match
# PATTERN) is gone. One row at a time does so, so that no two remove one folder at once and no
# row takes another's lock before it is held. The glob takes the folder's own path as it stands:
# each bracket, star and question mark in it is put in a bracket of its own.
function(make_folder folder pattern)
  get_filename_component(parent ${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(LOCK ${parent}/run_case.sweeping GUARD FUNCTION)
  string(REGEX REPLACE "([][*?])" "[\\1]" literal "${parent}")
  file(GLOB entries LIST_DIRECTORIES true "${literal}/${pattern}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "\\.lock$")
      file(LOCK ${entry} GUARD FUNCTION TIMEOUT 0 RESULT_VARIABLE held)
      if(held EQUAL 0)
        string(REGEX REPLACE "\\.lock$" "" left ${entry})
        file(REMOVE_RECURSE ${left} ${entry})
      endif()
    elseif(IS_DIRECTORY ${entry} AND NOT EXISTS ${entry}.lock)
      file(REMOVE_RECURSE ${entry})
    endif()
  endforeach()
  file(LOCK ${folder}.lock GUARD PROCESS)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
endfunction()

if(PACKS AND WORK MATCHES "[][]")
  message("skipped: the row packs, which CPack cannot do where the path holds a bracket")
  return()
endif()
if(COPY AND NOT EXISTS "${COMPILER}")
  message("skipped: the row builds, and ${COMPILER}, the compiler, is not here")
  return()
endif()
if(READONLY)
  execute_process(COMMAND unshare -m true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message("skipped: the row needs a mount namespace of its own (unshare -m, as root)")
    return()
  endif()
endif()
string(RANDOM LENGTH 8 unique)
set(WORK ${WORK}.${unique})
make_folder(${WORK} "*")
set(run ${SOURCE}/run)
if(NOT FOLDER)
  set(FOLDER tree)
endif()
string(REPLACE "SEMICOLON" ";" FOLDER "${FOLDER}")
set(tree "${WORK}/${FOLDER}")
if(COPY)
  # Not a glob, which would take the brackets of SOURCE's path for its own.
  file(COPY ${SOURCE}/ DESTINATION "${tree}" PATTERN build EXCLUDE PATTERN .git EXCLUDE)
  if(BROKEN)
    file(WRITE "${tree}/tandem/main.cpp" "int main() { return }\n")
  endif()
  if(NOSUITE)
    file(WRITE "${tree}/tests/CMakeLists.txt" "")
  endif()
  if(OLDER)
    file(READ "${tree}/scripts/build.cmake" text)
    string(REPLACE "VERSION_LESS 3.22)" "VERSION_LESS 99)" text "${text}")
    file(WRITE "${tree}/scripts/build.cmake" "${text}")
  endif()
  if(TABLE)
    string(REPLACE "\\t" "\t" TABLE "${TABLE}")
    string(REPLACE "\\n" "\n" TABLE "${TABLE}")
    file(APPEND "${tree}/cmake/targets.txt" "${TABLE}\n")
  endif()
  set(run "${tree}/run")
endif()
# What the first copy holds, a path a line, and what of it changed since the file `marker`.
function(listing out)
  execute_process(COMMAND find . WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE files)
  execute_process(COMMAND find . -newer ${WORK}/marker WORKING_DIRECTORY "${tree}"
    OUTPUT_VARIABLE changed)
  set(${out} "${files}${changed}" PARENT_SCOPE)
endfunction()
if(MOVED OR READONLY)
  if(NOT FIRST)
    set(FIRST tandem)
  endif()
  execute_process(COMMAND ${run} ${FIRST} INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE err
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The row failed: its first ./run ${FIRST} ended with ${status}: ${err}")
  endif()
endif()
if(MOVED)
  file(COPY "${tree}/" DESTINATION ${WORK}/moved)
  set(run ${WORK}/moved/run)
  file(TOUCH ${WORK}/marker)
  listing(before)
endif()
if(LINK)
  file(CREATE_LINK "${run}" ${WORK}/run SYMBOLIC)
  set(run ${WORK}/run)
endif()
set(command ${run} ${ARGS})
if(SH)
  set(command sh ${command})
endif()
if(INTERRUPT)
  set(command ${INTERRUPTER} ${INTERRUPT} ${command})
endif()
if(TTY)
  set(line "")
  foreach(word IN LISTS command)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND line " '${word}'")
  endforeach()
  set(command script -qec "${line}" /dev/null)
endif()
if(READONLY)
  set(command unshare -m sh -c
    [[mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec "$@"]]
    "${tree}" ${command})
endif()
# The PATH's folder is a temporary one, since a make called from a folder whose path holds a
# blank (as WORK's may) fails to call itself again.
set(bin)
if(BARE)
  set(temporary /tmp)
  if(DEFINED ENV{TMPDIR})
    set(temporary $ENV{TMPDIR})
  endif()
  set(bin ${temporary}/run_case.${unique})
  make_folder(${bin} "run_case.*")
  set(tools sh env dirname readlink grep awk sed tr cat mkdir rm find head cut nproc)
  if(NOT NOBASH)
    list(APPEND tools bash)
  endif()
  foreach(tool ${tools} ${TOOLS})
    string(REGEX REPLACE "=.*" "" name ${tool})
    string(REGEX REPLACE ".*=" "" program ${tool})
    unset(path)
    find_program(path ${program} NO_CACHE)
    if(path)
      file(CREATE_LINK ${path} ${bin}/${name} SYMBOLIC)
    endif()
  endforeach()
  list(APPEND ENV PATH=${bin})
endif()

set(errors ERROR_VARIABLE err)
if(FULL)
  set(errors ERROR_FILE /dev/full)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENV} ${command} INPUT_FILE /dev/null
  OUTPUT_VARIABLE out ${errors} RESULT_VARIABLE status TIMEOUT 240)
if(bin)
  file(REMOVE_RECURSE ${bin} ${bin}.lock)
endif()
set(touched "")
if(MOVED)
  listing(after)
  if(NOT after STREQUAL before)
    set(touched "the first copy's files changed")
  endif()
endif()
file(REMOVE_RECURSE ${WORK} ${WORK}.lock)
string(REPLACE "\\n" "\n" OUT "${OUT}")
string(REPLACE "\\n" "\n" ERR "${ERR}")
string(REGEX MATCHALL "\n" feeds "${err}")
list(LENGTH feeds lines)
string(REGEX REPLACE "\n$" "" last "${err}")
string(REGEX REPLACE ".*\n" "" last "${last}")
set(wrong ${touched})
if(NOT status STREQUAL STATUS)
  list(APPEND wrong "status ${status}, not ${STATUS}")
endif()
if(NOT (lines EQUAL LINES OR LINES STREQUAL "-") OR NOT last MATCHES "${ERR}")
  list(APPEND wrong "standard error not ${LINES} lines ending in one that matches '${ERR}'")
endif()
if(NOT out MATCHES "${OUT}")
  list(APPEND wrong "standard output does not match '${OUT}'")
endif()
if(wrong)
  list(JOIN wrong "; " wrong)
  list(JOIN command " " shown)
  message(NOTICE "${shown}: ${wrong}\nIts standard output:\n${out}\nIts standard error:\n${err}")
  message(FATAL_ERROR "The row failed.")
endif()
