# Run once SUITE is built: the limit group GROUP must hold cases of it, those that its FILTER
# picks, or a rename of their rows has given them another limit without a word.
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${SUITE} --gtest_list_tests --gtest_filter=${FILTER}
  OUTPUT_VARIABLE cases RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT cases MATCHES "\n  ")
  get_filename_component(name ${SUITE} NAME)
  message(FATAL_ERROR "The ${GROUP} limit's filter ${FILTER} picks no case of ${name}: its rows"
    " were renamed, and must match it again, or it must match them (tests/CMakeLists.txt)")
endif()
