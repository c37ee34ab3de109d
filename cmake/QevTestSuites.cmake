# Run after a test executable is linked: one ctest test per GoogleTest suite of it.
#   cmake -D EXECUTABLE=<path> -D PREFIX=<name> -D WORKING_DIRECTORY=<dir> -D TIMEOUT=<s> -D OUTPUT=<file>
#         -P QevTestSuites.cmake
# Tests are named <PREFIX>.<suite>: two programs may hold suites of one name.
# A process per suite instead of per case: under the sanitizers, starting and leaving a test
# program (loading it, the leak check at exit) costs more than most cases themselves, while the
# suites still spread over every core.
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 60
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()
# A suite starts a line ("Suite.", "Prefix/Suite.", "Suite/0.  # TypeParam = …"); its cases are
# indented. Parameter texts may hold anything, semicolons included: only suite lines are read.
string(REPLACE ";" "" listing "${listing}")
string(REGEX MATCHALL "(^|\n)[^ \n#]+\\." suites "${listing}")
set(script "")
foreach(suite IN LISTS suites)
  string(STRIP "${suite}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  set(test "${PREFIX}.${suite}")
  string(APPEND script
    "add_test([==[${test}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${TIMEOUT})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
