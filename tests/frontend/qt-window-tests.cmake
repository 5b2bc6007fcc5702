# The Qt window's tests, offscreen, and the built Linux program as a user
# starts it.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
qt_standard_project_setup()

function(add_window_test name)
  cmake_parse_arguments(PARSE_ARGV 1 window "" "" "ENVIRONMENT")
  add_executable(${name} ${window_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE pemberlin_view Qt6::Test)
  target_link_libraries(${name} PRIVATE project_settings)
  # Kept out of the build's top folder, where the real programs are.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_compile_definitions(${name} PRIVATE
    FAKES_DIR="${CMAKE_CURRENT_BINARY_DIR}/fakes"
    CORVANE_PATH="$<TARGET_FILE:Corvane>"
    SCASM_PATH="$<TARGET_FILE:Scasm>"
    TEMPLATE_PATH="${PROJECT_SOURCE_DIR}/examples/Data.dat"
    EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(${name} Corvane Scasm ${fakes})
  add_qt_test_rows(${name} ENVIRONMENT ${window_ENVIRONMENT})
endfunction()

# One ctest entry per test function and data row, named
# frontend.PROGRAM.FUNCTION:ROW, so that ctest's summary names the row that
# failed. The rows are listed from the built program, as gtest_discover_tests
# does for the GoogleTest suites.
function(add_qt_test_rows name)
  cmake_parse_arguments(PARSE_ARGV 1 rows "" "" "ENVIRONMENT")
  set(rows_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_rows.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_BINARY=$<TARGET_FILE:${name}> -D ROWS_FILE=${rows_file}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/list_qt_tests.cmake
    BYPRODUCTS ${rows_file}
    VERBATIM)
  set(environment QT_QPA_PLATFORM=offscreen ${rows_ENVIRONMENT})
  file(GENERATE OUTPUT ${include_file} CONTENT "\
if(EXISTS [==[${rows_file}]==])
  include([==[${rows_file}]==])
  foreach(row IN LISTS qt_test_rows)
    add_test(\"frontend.${name}.\${row}\" [==[$<TARGET_FILE:${name}>]==] \"\${row}\")
    set_tests_properties(\"frontend.${name}.\${row}\" PROPERTIES
      ENVIRONMENT [==[${environment}]==] TIMEOUT 120 SKIP_REGULAR_EXPRESSION \"SKIP   : \")
  endforeach()
else()
  add_test(frontend.${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

add_window_test(form_tests form_test.cpp)
target_link_libraries(form_tests PRIVATE form_design)
add_window_test(messages_tests messages_test.cpp)
add_window_test(sequence_tests sequence_test.cpp harness.cpp harness.h)

# The window with a Windows assembler, run through Wine: the Windows build
# (make windows) holds the assemblers. Its tests say why they are skipped
# when there is none.
if(NOT wine_skip)
  # wine as the tests put it first on PATH: the Windows build's own prefix,
  # TMPDIR and settings, through the script that starts Wine's services with
  # no output of ctest's to hold. It records what it was given, and its
  # process number, which the Windows program keeps (wine execs it).
  get_filename_component(wine_folder ${WINE_PROGRAM} DIRECTORY)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/wine-wrapper/wine "#!/bin/sh
printf '%s\\0' \"$@\" >fake-args
echo $$ >>fake-pids
export PATH='${wine_folder}:/usr/bin:/bin'
exec '${PROJECT_SOURCE_DIR}/scripts/wine-run' '${WINDOWS_BUILD}/wine' \"$@\"
")
  file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/wine-wrapper/wine
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

# A 32-bit Windows assembler, which a Wine without its 32-bit part cannot
# run: built with MinGW-w64's compiler for 32-bit Windows, whose programs
# these machines cannot run themselves.
find_program(I686_MINGW_GCC i686-w64-mingw32-gcc-posix)
set(windows_32bit_scasm ${CMAKE_CURRENT_BINARY_DIR}/fakes/windows_32bit_scasm.exe)
set(no_32bit_skip "")
if(I686_MINGW_GCC)
  add_custom_command(OUTPUT ${windows_32bit_scasm}
    COMMAND ${I686_MINGW_GCC} -O2 -s -o ${windows_32bit_scasm}
      ${CMAKE_CURRENT_SOURCE_DIR}/fakes/windows_32bit_scasm.c
    DEPENDS fakes/windows_32bit_scasm.c
    VERBATIM)
  add_custom_target(windows_32bit_scasm ALL DEPENDS ${windows_32bit_scasm})
  add_dependencies(sequence_tests windows_32bit_scasm)
else()
  set(no_32bit_skip "no compiler for 32-bit Windows: scripts/install-deps installs gcc-mingw-w64-i686-posix")
endif()
# Pemberlin --convert beside the window, in one folder.
add_dependencies(sequence_tests Pemberlin)
target_compile_definitions(sequence_tests PRIVATE
  PEMBERLIN_PATH="$<TARGET_FILE:Pemberlin>"
  NO_32BIT_SKIP_REASON="${no_32bit_skip}"
  WINDOWS_32BIT_SCASM_PATH="${windows_32bit_scasm}"
  WINE_SKIP_REASON="${wine_skip}"
  WINE_WRAPPER_PATH="${CMAKE_CURRENT_BINARY_DIR}/wine-wrapper/wine"
  WINDOWS_SCASM_PATH="${WINDOWS_BUILD}/Scasm.exe"
  WINDOWS_SCASM_WRAPPER_PATH="${WINDOWS_BUILD}/tests/frontend/fakes/windows_scasm_wrapper.exe")

# A machine with DejaVu and nothing else: none of the faces cut to the
# designed font's metrics.
set(dejavu_only ${CMAKE_CURRENT_BINARY_DIR}/dejavu-only)
file(MAKE_DIRECTORY ${dejavu_only}/cache)
file(WRITE ${dejavu_only}/fonts.conf [=[<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>]=] ${dejavu_only}/cache [=[</cachedir>
</fontconfig>
]=])
add_window_test(fonts_tests fonts_test.cpp ENVIRONMENT FONTCONFIG_FILE=${dejavu_only}/fonts.conf)

# A screen of 1024 by 768 pixels at twice the scale.
set(small_screen ${CMAKE_CURRENT_BINARY_DIR}/small-screen.json)
file(WRITE ${small_screen} [=[{"screens": [{"name": "small", "x": 0, "y": 0,
  "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
]=])
# Named from the folder the rows run in, which holds it: Qt reads a path in
# the platform's options as Latin-1, and a clone's folder may be named in
# any script.
add_window_test(screen_tests screen_test.cpp
  ENVIRONMENT QT_QPA_PLATFORM=offscreen:configfile=small-screen.json QT_SCALE_FACTOR=2)
target_link_libraries(fonts_tests PRIVATE form_design)

# The built program as a user starts it.
add_gtest_suite(program_tests frontend.program
  SOURCES program_test.cpp
  LIBRARIES pemberlin_view test_support
  DEFINITIONS PEMBERLIN_PATH="$<TARGET_FILE:Pemberlin>"
  DEPENDS Pemberlin)


# The window ended by a signal while it converts: a helper that opens it and
# presses Convert, and the suite that signals it.
add_executable(window_converting helpers/window_converting.cpp)
target_link_libraries(window_converting PRIVATE pemberlin_view project_settings)
set_target_properties(window_converting PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_gtest_suite(window_end_tests frontend.window_end
  SOURCES window_end_test.cpp
  LIBRARIES test_support
  DEFINITIONS
    WINDOW_CONVERTING_PATH="$<TARGET_FILE:window_converting>"
    PEMBERLIN_PATH="$<TARGET_FILE:Pemberlin>"
    ${run_definitions}
  DEPENDS window_converting Pemberlin Corvane Scasm ${fakes}
  PROPERTIES TIMEOUT 120)
