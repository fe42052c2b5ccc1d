# Shared build helpers for every deliverable.
include(GoogleTest)

# Test executables live apart from the programs, so build/bin holds only what ships.
set(SUITE_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)
# Generated test fixtures (recordings, streams, files of known content).
set(SUITE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)

# suite_library(<name> SHARED_NAME <output name> SOURCES ...)
# Builds the code once as an object library <name>_objs, and from it the shared
# library <name>. Unit tests link <name>_objs to reach internals that the shared
# library keeps hidden.
function(suite_library name)
  cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${name}_objs OBJECT ${A_SOURCES})
  target_include_directories(${name}_objs PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objs>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# suite_fixture(<name> COMMAND <cmd...>): a CTest fixture that makes files in
# SUITE_FIXTURE_DIR before the tests that require it run.
function(suite_fixture name)
  cmake_parse_arguments(A "" "" "COMMAND" ${ARGN})
  add_test(NAME fixture.${name} COMMAND ${A_COMMAND})
  set_tests_properties(fixture.${name} PROPERTIES
    FIXTURES_SETUP ${name}
    LABELS fixture
    ENVIRONMENT "SUITE_FIXTURE_DIR=${SUITE_FIXTURE_DIR}")
endfunction()

# suite_gtest(<target> SOURCES ... LIBS ... LABELS ... [FIXTURES ...] [RUN_SERIAL])
# RUN_SERIAL: for tests that read back what the shared X screen shows.
# One GoogleTest executable; each test case becomes a CTest test with the labels.
# Tests that start threads carry the label "threads" so the TSan run picks them.
function(suite_gtest target)
  cmake_parse_arguments(A "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${SUITE_TEST_BIN_DIR}
    BUILD_RPATH "${SUITE_BIN_DIR};${SUITE_TEST_BIN_DIR}")
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  target_compile_definitions(${target} PRIVATE
    SUITE_FIXTURE_DIR="${SUITE_FIXTURE_DIR}"
    SUITE_TEST_BIN_DIR="${SUITE_TEST_BIN_DIR}"
    SUITE_BIN_DIR="${SUITE_BIN_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${target}_TESTS)
  # gtest_discover_tests flattens list-valued properties, so labels, environment
  # and fixtures are set by a script of our own that runs after discovery.
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_props.cmake)
  file(WRITE ${props_file}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
    "    LABELS \"${A_LABELS}\" TIMEOUT ${A_TIMEOUT}\n"
    "    ENVIRONMENT \"SUITE_FIXTURE_DIR=${SUITE_FIXTURE_DIR};SUITE_TEST_BIN_DIR=${SUITE_TEST_BIN_DIR};SUITE_BIN_DIR=${SUITE_BIN_DIR}\")\n")
  if(A_RUN_SERIAL)
    file(APPEND ${props_file}
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES RUN_SERIAL TRUE)\n")
  endif()
  if(A_FIXTURES)
    file(APPEND ${props_file}
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${A_FIXTURES}\")\n")
  endif()
  file(APPEND ${props_file} "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
