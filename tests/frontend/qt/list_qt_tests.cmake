# Run after a Qt Test program is built: asks it for its test functions and
# data rows (-datatags) and writes them to ROWS_FILE, which the test folder's
# ctest file reads, so that ctest runs and names each row on its own.
#
# Expects TEST_BINARY and ROWS_FILE.

# Listing builds no window, but the program's application object still
# wants a platform.
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${TEST_BINARY}" -datatags
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE complaints
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} -datatags failed (${status}):\n${complaints}")
endif()

# Each line reads "Class function" or "Class function data tag".
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(rows "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[^ ]+ ([^ ]+)( (.+))?$")
    if("${CMAKE_MATCH_3}" STREQUAL "")
      string(APPEND rows "  [==[${CMAKE_MATCH_1}]==]\n")
    else()
      string(APPEND rows "  [==[${CMAKE_MATCH_1}:${CMAKE_MATCH_3}]==]\n")
    endif()
  endif()
endforeach()
if(rows STREQUAL "")
  message(FATAL_ERROR "${TEST_BINARY} -datatags listed no tests")
endif()
file(WRITE "${ROWS_FILE}" "set(qt_test_rows\n${rows})\n")
