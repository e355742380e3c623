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
#   configures and builds; BROKEN breaks the copy's tandem; MOVED builds the copy with ./run
#   tandem first, then copies that built tree elsewhere and runs the row in the new copy;
# - BARE gives the run a PATH of only the POSIX tools that ./run needs, bash among them unless
#   NOBASH, and TOOLS, each NAME or NAME=PROGRAM, for PROGRAM under another name;
# - SH starts it with sh, LINK through a symbolic link;
# - FULL gives it /dev/full as standard error, where every write fails;
# - INTERRUPT sends its process group SIGINT after that many seconds, as Ctrl-C does, through
#   INTERRUPTER (interrupt.cpp);
# - NEEDS names programs that the row needs on the PATH, without which it says that it is
#   skipped.
cmake_minimum_required(VERSION 3.22)
foreach(program IN LISTS NEEDS)
  find_program(found ${program} NO_CACHE)
  if(NOT found)
    message("skipped: the row needs ${program}, which is not on the PATH")
    return()
  endif()
endforeach()
# FOLDER, made afresh beside its lock, once what ended rows left beside it (their names match
# PATTERN) is gone. One row at a time does so, so that no two remove one folder at once and no
# row takes another's lock before it is held.
function(make_folder folder pattern)
  get_filename_component(parent ${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(LOCK ${parent}/run_case.sweeping GUARD FUNCTION)
  file(GLOB entries LIST_DIRECTORIES true ${parent}/${pattern})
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

string(RANDOM LENGTH 8 unique)
set(WORK ${WORK}.${unique})
make_folder(${WORK} "*")
set(run ${SOURCE}/run)
if(COPY)
  file(GLOB items RELATIVE ${SOURCE} ${SOURCE}/*)
  foreach(item IN LISTS items)
    if(NOT item MATCHES "^(build|\\.git)$" AND NOT EXISTS ${SOURCE}/${item}/CMakeCache.txt)
      file(COPY ${SOURCE}/${item} DESTINATION ${WORK}/tree)
    endif()
  endforeach()
  if(BROKEN)
    file(WRITE ${WORK}/tree/tandem/main.cpp "int main() { return }\n")
  endif()
  set(run ${WORK}/tree/run)
endif()
if(MOVED)
  execute_process(COMMAND ${run} tandem INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE err
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The row failed: its first ./run tandem ended with ${status}: ${err}")
  endif()
  file(COPY ${WORK}/tree/ DESTINATION ${WORK}/moved)
  set(run ${WORK}/moved/run)
endif()
if(LINK)
  file(CREATE_LINK ${run} ${WORK}/run SYMBOLIC)
  set(run ${WORK}/run)
endif()
set(command ${run} ${ARGS})
if(SH)
  set(command sh ${command})
endif()
if(INTERRUPT)
  set(command ${INTERRUPTER} ${INTERRUPT} ${command})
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
file(REMOVE_RECURSE ${WORK} ${WORK}.lock)
string(REPLACE "\\n" "\n" OUT "${OUT}")
string(REPLACE "\\n" "\n" ERR "${ERR}")
string(REGEX MATCHALL "\n" feeds "${err}")
list(LENGTH feeds lines)
string(REGEX REPLACE "\n$" "" last "${err}")
string(REGEX REPLACE ".*\n" "" last "${last}")
set(wrong)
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
