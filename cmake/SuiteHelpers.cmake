# Shared build helpers for every deliverable.
include(GoogleTest)
include(SuiteTestPaths)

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

# suite_public_headers(<name> INCLUDE <dir> HEADERS <header>...): the tests
# <name>.public_headers (each header, relative to <dir>, compiles alone as C99,
# C11 and C++17 with warnings as errors) and <name>.public_header_docs (every
# exported function of them has a doc comment above it).
function(suite_public_headers name)
  cmake_parse_arguments(A "" "INCLUDE" "HEADERS" ${ARGN})
  add_test(NAME ${name}.public_headers
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/check-public-headers
            --cc ${CMAKE_C_COMPILER} --cxx ${CMAKE_CXX_COMPILER} -I ${A_INCLUDE} ${A_HEADERS})
  set_tests_properties(${name}.public_headers PROPERTIES LABELS unit)
  suite_test_cost(${name}.public_headers)
  list(TRANSFORM A_HEADERS PREPEND ${A_INCLUDE}/ OUTPUT_VARIABLE paths)
  add_test(NAME ${name}.public_header_docs COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/check-header-docs ${paths})
  set_tests_properties(${name}.public_header_docs PROPERTIES LABELS unit)
  suite_test_cost(${name}.public_header_docs)
endfunction()

# suite_ship_headers(<library> <dir>): the public headers in <dir> are copied to
# build/bin/include/<library>/ whenever they change, beside the library that
# build/bin ships.
function(suite_ship_headers lib dir)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  set(copies)
  foreach(h ${headers})
    get_filename_component(n ${h} NAME)
    set(out ${SUITE_BIN_DIR}/include/${lib}/${n})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${h} ${out} DEPENDS ${h}
      VERBATIM)
    list(APPEND copies ${out})
  endforeach()
  add_custom_target(${lib}_headers DEPENDS ${copies})
  add_dependencies(${lib} ${lib}_headers)
endfunction()

# suite_pkg_modules(<prefix> <module>...): the imported target PkgConfig::<prefix> for
# these pkg-config modules, as pkg_check_modules(<prefix> REQUIRED IMPORTED_TARGET ...)
# gives, with each module looked up once for the whole build: a lookup runs pkg-config
# about twenty times, and the folders ask for the same few modules again and again.
function(suite_pkg_modules prefix)
  find_package(PkgConfig REQUIRED)
  set(libs)
  foreach(m ${ARGN})
    string(MAKE_C_IDENTIFIER "${m}" id)
    if(NOT TARGET PkgConfig::SUITE_PKG_${id})
      pkg_check_modules(SUITE_PKG_${id} REQUIRED IMPORTED_TARGET GLOBAL ${m})
    endif()
    list(APPEND libs PkgConfig::SUITE_PKG_${id})
  endforeach()
  if(TARGET PkgConfig::${prefix})
    return()
  endif()
  add_library(PkgConfig::${prefix} INTERFACE IMPORTED)
  set_target_properties(PkgConfig::${prefix} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

# What each test costs, measured in a whole run (cmake/test_costs.tsv, made by
# tools/test-cpu): its wall time and the processor time it used. ctest gets both, so
# that on a fresh clone (no CTestCostData.txt yet) the longest tests start first
# (COST), and so that the tests that mostly wait on peers, timers or real-time media
# run beside others while those that burn a core do not: ./test gives ctest
# SUITE_TEST_SLOTS_PER_CORE slots a core, and a test takes as many slots
# (PROCESSORS) as its share of a core. A test not in the table takes a whole core.
set(SUITE_TEST_SLOTS_PER_CORE 3 CACHE STRING "ctest slots a core; a test takes its share of a core")
file(WRITE ${CMAKE_BINARY_DIR}/test_slots_per_core "${SUITE_TEST_SLOTS_PER_CORE}\n")
function(suite_test_costs_load file)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines)
  set(cores 1)
  foreach(line ${lines})
    if(line MATCHES "^# cores ([0-9]+)")
      set(cores ${CMAKE_MATCH_1})
    elseif(line MATCHES "^([^#\t][^\t]*)\t([0-9.]+)\t([0-9.]+)\t([0-9.]+)\t([^\t]*)$")
      set(name "${CMAKE_MATCH_1}")
      set(wall "${CMAKE_MATCH_2}")
      set(cpu "${CMAKE_MATCH_3}")
      set(load "${CMAKE_MATCH_4}")
      set(program "${CMAKE_MATCH_5}")
      # The run was on a loaded machine: a test that burnt a core got only
      # cores/load of one, so its share is scaled back up by that (a test that
      # waited then looks busier than it was, which errs on the safe side).
      string(REGEX REPLACE "\\..*" "" wall_s "${wall}")
      string(REGEX REPLACE "\\..*" "" cpu_s "${cpu}")
      string(REGEX REPLACE "\\..*" "" load_i "${load}")
      if(wall_s LESS 1)
        set(wall_s 1)
      endif()
      if(load_i LESS ${cores})
        set(load_i ${cores})
      endif()
      # slots = ceil(share * slots_per_core), share = cpu / wall * load / cores
      math(EXPR slots "(${cpu_s} * ${load_i} * ${SUITE_TEST_SLOTS_PER_CORE} + ${wall_s} * ${cores} - 1) / (${wall_s} * ${cores})")
      if(slots LESS 1)
        set(slots 1)
      endif()
      set_property(GLOBAL PROPERTY "SUITE_TEST_COST:${name}" "${wall};${slots}")
      if(program)
        set_property(GLOBAL APPEND PROPERTY "SUITE_TEST_COSTS_OF:${program}" "${name}")
      endif()
    endif()
  endforeach()
endfunction()

# suite_test_cost(<test>): COST and PROCESSORS of a test added in this folder.
function(suite_test_cost name)
  get_property(c GLOBAL PROPERTY "SUITE_TEST_COST:${name}")
  if(c)
    list(GET c 0 wall)
    list(GET c 1 slots)
    set_tests_properties(${name} PROPERTIES COST ${wall} PROCESSORS ${slots})
  else()
    set_tests_properties(${name} PROPERTIES PROCESSORS ${SUITE_TEST_SLOTS_PER_CORE})
  endif()
endfunction()

# suite_fixture(<name> COMMAND <cmd...>): a CTest fixture that makes files in
# SUITE_FIXTURE_DIR before the tests that require it run.
# A shell script that names its folder (out="$SUITE_FIXTURE_DIR/<folder>") and runs no
# program of the build goes through tools/fixture-cache, so a fresh clone takes the files
# another clone of the same tree made.
function(suite_fixture name)
  cmake_parse_arguments(A "" "" "COMMAND" ${ARGN})
  set(cmd ${A_COMMAND})
  list(GET cmd 0 first)
  set(script)
  if(first MATCHES "\\.sh$")
    set(script ${first})
  elseif(first STREQUAL "sh" AND NOT cmd STREQUAL "sh")
    list(GET cmd 1 script)
  endif()
  if(script AND NOT "${cmd}" MATCHES "\\$<" AND EXISTS ${script})
    file(STRINGS ${script} outs REGEX "^out=\"\\$[{]?SUITE_FIXTURE_DIR(:[?])?[}]?/[A-Za-z0-9_./-]+\"")
    list(LENGTH outs n)
    if(n EQUAL 1)
      string(REGEX REPLACE "^out=\"\\$[{]?SUITE_FIXTURE_DIR(:[?])?[}]?/([A-Za-z0-9_./-]+)\"$" "\\2" out "${outs}")
      set_property(GLOBAL APPEND PROPERTY SUITE_FIXTURE_OUTPUTS "${name}\t${out}")
      set(cmd ${CMAKE_SOURCE_DIR}/tools/fixture-cache ${CMAKE_SOURCE_DIR} ${name} ${out} -- ${cmd})
    endif()
  endif()
  add_test(NAME fixture.${name} COMMAND ${cmd})
  set_tests_properties(fixture.${name} PROPERTIES
    FIXTURES_SETUP ${name}
    LABELS fixture
    ENVIRONMENT "SUITE_FIXTURE_DIR=${SUITE_FIXTURE_DIR}")
  suite_test_cost(fixture.${name})
endfunction()

# The compile settings every test program shares.
function(suite_test_compile_settings target)
  target_compile_definitions(${target} PRIVATE
    SUITE_FIXTURE_DIR="${SUITE_FIXTURE_DIR}"
    SUITE_TEST_BIN_DIR="${SUITE_TEST_BIN_DIR}"
    SUITE_BIN_DIR="${SUITE_BIN_DIR}")
  if(SUITE_SANITIZE STREQUAL "address")
    # Test code is built unoptimised and without UBSan: optimising GoogleTest's macros and
    # instrumenting their every member access is most of a test unit's compile time, and
    # finds nothing in the code under test. ASan stays on, so a bad access in a test is
    # still reported. The code under test keeps every check: it comes from the libraries,
    # and a product source listed in a test program keeps the library flags.
    target_compile_options(${target} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
endfunction()

# The sources of a test program: product sources keep the library flags. The shared
# precompiled header only fits units built with the test flags, and C units have no C++
# header to take.
function(suite_test_sources target)
  get_target_property(sources ${target} SOURCES)
  foreach(src ${sources})
    get_filename_component(abs ${src} ABSOLUTE)
    if(abs MATCHES "\\.c$")
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    elseif(abs MATCHES "\\.(cc|cpp)$" AND NOT abs MATCHES "/tests/")
      # Nor do they join the test units' unity sources.
      set_source_files_properties(${src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
        SKIP_UNITY_BUILD_INCLUSION ON)
      if(SUITE_SANITIZE STREQUAL "address")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-O1;-fsanitize=undefined")
      endif()
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS ${target})
endfunction()

# Precompiled headers for the test programs. GoogleTest's header alone costs a test unit
# about two seconds of its four, and the Qt headers more; every test program takes one of
# two headers built once (one for programs without Qt, one for those with it), since a
# precompiled header only serves units with the same code-model flags (-fPIE against
# Qt's -fPIC) and the same optimisation level.
set(SUITE_TEST_PCH_STD
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <fstream> <functional> <map> <memory> <mutex> <string> <thread>
  <vector> <SuiteTestPaths.h>)
set(SUITE_TEST_PCH_QT
  <QApplication> <QDir> <QElapsedTimer> <QFile> <QImage> <QLabel> <QMouseEvent>
  <QSignalSpy> <QString> <QTemporaryDir> <QTest> <QTimer> <QWidget>)
option(SUITE_TEST_PCH "Build the test programs over shared precompiled headers" ON)

function(suite_test_pch_donor name qt)
  set(src ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "int main() { return 0; }\n")
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${src})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  target_link_libraries(${name} PRIVATE GTest::gtest Threads::Threads)
  set(headers ${SUITE_TEST_PCH_STD})
  if(qt)
    target_link_libraries(${name} PRIVATE Qt5::Widgets Qt5::Test Qt5::Network)
    list(APPEND headers ${SUITE_TEST_PCH_QT})
  endif()
  suite_test_compile_settings(${name})
  # Without the working folder's line in its preprocessed text, the header made in one
  # clone is the compiler cache's answer in every other, and so are the units over it.
  target_compile_options(${name} PRIVATE -fno-working-directory)
  target_include_directories(${name} PRIVATE ${SUITE_TEST_PATHS_INCLUDE})
  if(SUITE_PCH_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${SUITE_PCH_LAUNCHER}")
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
  suite_test_relocate(${name} ON)
endfunction()

# Whether <target> links Qt, directly or through the libraries it links.
function(suite_links_qt target out)
  set(todo ${target})
  set(seen)
  set(result OFF)
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t MATCHES "^Qt5::")
      set(result ON)
      break()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(p ${props})
      get_target_property(libs ${t} ${p})
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Unity builds for the test programs: a program's test units are compiled in batches, so
# the headers outside the precompiled one (the code under test's) are parsed and
# GoogleTest's templates instantiated once a batch instead of once a unit. A unit whose
# names clash with a neighbour's sets SKIP_UNITY_BUILD_INCLUSION in its folder.
option(SUITE_TEST_UNITY "Compile each test program's units in unity batches" ON)
set(SUITE_TEST_UNITY_BATCH 8 CACHE STRING "Test units in one unity batch")
# What marks a unit (or its header) that moc reads.
set(SUITE_MOC_MARKS "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include +\"[^\"]*\\.moc\"|#include +\"moc_")

# suite_test_unity(<targets>): unity batches for the test programs, with the units whose
# names would clash with a batch neighbour's kept out (cmake/unity_clashes.py finds them;
# a folder may keep a unit out by hand with SKIP_UNITY_BUILD_INCLUSION). The scan reads
# the test sources, so an edit of one configures again.
# The batches are written here rather than by CMake's UNITY_BUILD, whose files include
# their units by absolute path: a batch includes its units by a path relative to itself,
# so its text is the same in every clone and the compiler cache serves the other clones.
# Units that moc reads (the class or its header) or that are dated stay out of batches:
# moc finds them only among the program's sources.
function(suite_test_unity targets)
  find_program(SUITE_PYTHON3 python3)
  if(NOT SUITE_PYTHON3)
    message(WARNING "python3 not found: the test programs are built without unity batches")
    return()
  endif()
  set(programs "")
  set(scanned "")
  set(unity_targets)
  foreach(t ${targets})
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(line "${dir}\t${SUITE_TEST_UNITY_BATCH}")
    set(units 0)
    foreach(src ${sources})
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
      if(NOT abs MATCHES "\\.(cc|cpp|cxx)$")
        continue()
      endif()
      get_source_file_property(skip ${abs} TARGET_DIRECTORY ${t} SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(opts ${abs} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
      get_source_file_property(defs ${abs} TARGET_DIRECTORY ${t} COMPILE_DEFINITIONS)
      get_source_file_property(flags ${abs} TARGET_DIRECTORY ${t} COMPILE_FLAGS)
      get_source_file_property(incs ${abs} TARGET_DIRECTORY ${t} INCLUDE_DIRECTORIES)
      get_source_file_property(gen ${abs} TARGET_DIRECTORY ${t} GENERATED)
      set(apart OFF)
      if(skip OR opts OR defs OR flags OR incs OR gen OR NOT EXISTS ${abs})
        set(apart ON)
      else()
        get_filename_component(stem ${abs} NAME_WLE)
        get_filename_component(sdir ${abs} DIRECTORY)
        foreach(f ${abs} ${sdir}/${stem}.h ${sdir}/${stem}.hpp)
          if(EXISTS ${f})
            file(STRINGS ${f} hit REGEX "${SUITE_MOC_MARKS}|__DATE__|__TIME__")
            if(hit)
              set(apart ON)
            endif()
          endif()
        endforeach()
      endif()
      if(apart)
        string(APPEND line "\t!${abs}")
      else()
        string(APPEND line "\t${abs}")
        list(APPEND scanned ${abs})
        math(EXPR units "${units} + 1")
      endif()
    endforeach()
    if(units GREATER 1)
      string(APPEND programs "${line}\n")
      list(APPEND unity_targets ${t})
    endif()
  endforeach()
  set(in ${CMAKE_BINARY_DIR}/unity_programs.txt)
  set(out ${CMAKE_BINARY_DIR}/unity_kept_out.txt)
  file(WRITE ${in} "${programs}")
  execute_process(COMMAND ${SUITE_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/unity_clashes.py ${in} ${out}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake/unity_clashes.py failed (${rc})")
  endif()
  file(STRINGS ${out} kept)
  set(kept_units)
  foreach(entry ${kept})
    string(REPLACE "\t" ";" entry "${entry}")
    list(GET entry 0 dir)
    list(GET entry 1 src)
    list(APPEND kept_units "${dir}|${src}")
  endforeach()
  # The batches, filled in target order as the clash scan filled them.
  string(REGEX REPLACE "\n$" "" programs "${programs}")
  string(REPLACE "\n" ";" lines "${programs}")
  foreach(t ${unity_targets})
    list(POP_FRONT lines line)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(bdir ${t} BINARY_DIR)
    get_target_property(sources ${t} SOURCES)
    string(REPLACE "\t" ";" fields "${line}")
    list(REMOVE_AT fields 0 1)
    set(batched)
    foreach(src ${fields})
      if(NOT src MATCHES "^!" AND NOT "${dir}|${src}" IN_LIST kept_units)
        list(APPEND batched ${src})
      endif()
    endforeach()
    list(LENGTH batched n)
    if(n LESS 2)
      continue()
    endif()
    set(kept_sources)
    foreach(src ${sources})
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
      if(NOT abs IN_LIST batched)
        list(APPEND kept_sources ${src})
      endif()
    endforeach()
    set(batch_dir ${bdir}/${t}_unity)
    set(i 0)
    set(k 0)
    set(text "")
    set(batch_files)
    foreach(src ${batched})
      file(RELATIVE_PATH rel ${batch_dir} ${src})
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR k "${k} + 1")
      if(k EQUAL SUITE_TEST_UNITY_BATCH)
        suite_write_batch(${batch_dir}/unity_${i}.cxx "${text}")
        list(APPEND batch_files ${batch_dir}/unity_${i}.cxx)
        math(EXPR i "${i} + 1")
        set(k 0)
        set(text "")
      endif()
    endforeach()
    if(k GREATER 0)
      suite_write_batch(${batch_dir}/unity_${i}.cxx "${text}")
      list(APPEND batch_files ${batch_dir}/unity_${i}.cxx)
    endif()
    set_property(TARGET ${t} PROPERTY SOURCES ${kept_sources} ${batch_files})
  endforeach()
  list(REMOVE_DUPLICATES scanned)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scanned})
endfunction()

# A batch file, rewritten only when its text changes (its units keep their objects).
function(suite_write_batch file text)
  # A unit's anonymous-namespace fixtures are fine in a batch too; GCC warns of them in
  # any file it sees included.
  file(CONFIGURE OUTPUT ${file} CONTENT
    "/* unity batch, written by cmake/SuiteHelpers.cmake */\n#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"\n${text}" @ONLY)
endfunction()

# suite_finish_tests(): after every folder has been added, give each test program its
# unity batches and its precompiled header.
function(suite_finish_tests)
  get_property(targets GLOBAL PROPERTY SUITE_TEST_TARGETS)
  if(SUITE_TEST_UNITY)
    suite_test_unity("${targets}")
  endif()
  suite_test_paths_library()
  get_property(outs GLOBAL PROPERTY SUITE_FIXTURE_OUTPUTS)
  string(REPLACE ";" "\n" outs "${outs}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/fixture_outputs.txt CONTENT "${outs}\n" @ONLY)
  set(pch_targets)
  if(SUITE_TEST_PCH)
    suite_test_pch_all("${targets}" pch_targets)
  endif()
  # Test code anywhere (the programs, their support libraries, simdev, benchmarks) keeps
  # the clone's folders out of its compile lines.
  suite_all_targets(${CMAKE_SOURCE_DIR} all)
  foreach(t ${all})
    get_target_property(dir ${t} SOURCE_DIR)
    if(t IN_LIST pch_targets)
      suite_test_relocate(${t} ON)
    elseif(t IN_LIST targets OR dir MATCHES "/tests(/|$)")
      suite_test_relocate(${t} OFF)
    endif()
  endforeach()
endfunction()

# The shared precompiled headers for the test programs that can take them; <out> names
# those that do.
function(suite_test_pch_all targets out)
  set(done)
  suite_test_pch_donor(suite_test_pch OFF)
  suite_test_pch_donor(suite_test_pch_qt ON)
  foreach(t ${targets})
    # ccache's sloppiness for precompiled headers would keep a stale __DATE__.
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(dated OFF)
    foreach(src ${sources})
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
      if(abs MATCHES "\\.(cc|cpp)$" AND EXISTS ${abs})
        file(STRINGS ${abs} hit REGEX "__DATE__|__TIME__")
        if(hit)
          set(dated ON)
        endif()
      endif()
    endforeach()
    # A test program with no class for moc skips its moc pass (a step per program).
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set(mocable OFF)
      foreach(src ${sources})
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
        get_filename_component(stem ${abs} NAME_WLE)
        get_filename_component(sdir ${abs} DIRECTORY)
        foreach(f ${abs} ${sdir}/${stem}.h ${sdir}/${stem}.hpp)
          if(f MATCHES "\\.(cc|cpp|h|hpp)$" AND EXISTS ${f})
            file(STRINGS ${f} hit REGEX "${SUITE_MOC_MARKS}")
            if(hit)
              set(mocable ON)
            endif()
          endif()
        endforeach()
      endforeach()
      if(NOT mocable)
        set_target_properties(${t} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
    if(dated)
      continue()
    endif()
    if(SUITE_PCH_LAUNCHER)
      set_target_properties(${t} PROPERTIES CXX_COMPILER_LAUNCHER "${SUITE_PCH_LAUNCHER}")
    endif()
    suite_links_qt(${t} qt)
    set_target_properties(${t} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    if(qt)
      # The same Qt modules as the donor, so the header's macros match.
      target_link_libraries(${t} PRIVATE Qt5::Widgets Qt5::Test Qt5::Network)
      target_precompile_headers(${t} REUSE_FROM suite_test_pch_qt)
    else()
      target_precompile_headers(${t} REUSE_FROM suite_test_pch)
    endif()
    # Here rather than only in suite_test_relocate: the folder's place among the
    # include folders is part of every compile line the compiler cache keys on.
    target_include_directories(${t} PRIVATE ${SUITE_TEST_PATHS_INCLUDE})
    list(APPEND done ${t})
  endforeach()
  set(${out} ${done} PARENT_SCOPE)
endfunction()

# One CTest test per case, found by running the program: for the programs that read the
# shared X screen (RUN_SERIAL) and those whose cases each rely on a fresh process
# (OWN_PROCESS: a freshly loaded port table, a tee file chosen once per process), and for
# every program with SUITE_TEST_PER_CASE=ON, so that ctest -R can pick single cases.
option(SUITE_TEST_PER_CASE "Register every GoogleTest case as its own CTest test" OFF)
function(suite_gtest_per_case target labels timeout fixtures serial env)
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
    "    LABELS \"${labels}\" TIMEOUT ${timeout}\n"
    "    ENVIRONMENT \"${env}\" PROCESSORS ${SUITE_TEST_SLOTS_PER_CORE})\n")
  # The measured costs of this program's cases (a name not listed now is passed over).
  get_property(measured GLOBAL PROPERTY "SUITE_TEST_COSTS_OF:${target}")
  foreach(n ${measured})
    get_property(c GLOBAL PROPERTY "SUITE_TEST_COST:${n}")
    list(GET c 0 wall)
    list(GET c 1 slots)
    file(APPEND ${props_file} "  set_tests_properties(\"${n}\" PROPERTIES COST ${wall} PROCESSORS ${slots})\n")
  endforeach()
  if(serial)
    file(APPEND ${props_file}
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES RUN_SERIAL TRUE)\n")
  endif()
  if(fixtures)
    file(APPEND ${props_file}
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${fixtures}\")\n")
  endif()
  file(APPEND ${props_file} "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# suite_gtest(<target> SOURCES ... LIBS ... LABELS ... [FIXTURES ...] [RUN_SERIAL] [OWN_PROCESS])
# RUN_SERIAL: for tests that read back what the shared X screen shows.
# OWN_PROCESS: each case starts from a fresh process's state.
# CASES: about how many cases a program has whose parameterised tests make more cases
# than their definitions show, so that its shards stay near eight cases each.
# One GoogleTest executable; each test case becomes a CTest test with the labels.
# Tests that start threads carry the label "threads" so the TSan run picks them.
function(suite_gtest target)
  cmake_parse_arguments(A "RUN_SERIAL;OWN_PROCESS" "TIMEOUT;CASES" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  # A resource file's C++ is made here rather than by AUTORCC, so that it compiles
  # without the shared precompiled header: it needs no header at all, and loading
  # the Qt one made each of these units cost 8 s of processor time instead of 0.3.
  set(sources)
  foreach(src ${A_SOURCES})
    if(src MATCHES "\\.qrc$")
      get_filename_component(abs ${src} ABSOLUTE)
      get_filename_component(stem ${src} NAME_WE)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_rcc/qrc_${stem}.cpp)
      add_custom_command(OUTPUT ${out}
        COMMAND Qt5::rcc --name ${stem} --depfile ${out}.d -o ${out} ${abs}
        DEPENDS ${abs} Qt5::rcc
        DEPFILE ${out}.d
        COMMENT "Resources ${stem} for ${target}"
        VERBATIM)
      set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON
        SKIP_AUTOGEN ON)
      list(APPEND sources ${out})
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${SUITE_TEST_BIN_DIR}
    BUILD_RPATH "${SUITE_BIN_DIR};${SUITE_TEST_BIN_DIR}")
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  suite_test_compile_settings(${target})
  suite_test_sources(${target})
  set(env "SUITE_FIXTURE_DIR=${SUITE_FIXTURE_DIR};SUITE_TEST_BIN_DIR=${SUITE_TEST_BIN_DIR};SUITE_BIN_DIR=${SUITE_BIN_DIR}")
  if(SUITE_TEST_PER_CASE OR A_RUN_SERIAL OR A_OWN_PROCESS)
    suite_gtest_per_case(${target} "${A_LABELS}" ${A_TIMEOUT} "${A_FIXTURES}" "${A_RUN_SERIAL}" "${env}")
    return()
  endif()
  # A test program runs as a few shards of its cases, one process each: a process start
  # under the sanitizers costs more than most cases, and one process per case spent a
  # third of the test time starting processes. About eight cases a shard keep the cores
  # busy. A shard's time-out covers its cases.
  set(cases 0)
  foreach(src ${A_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    if(abs MATCHES "\\.(cpp|cc)$" AND EXISTS ${abs})
      file(STRINGS ${abs} defs REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
      list(LENGTH defs n)
      math(EXPR cases "${cases} + ${n}")
    endif()
  endforeach()
  if(A_CASES)
    set(cases ${A_CASES})
  endif()
  math(EXPR shards "(${cases} + 7) / 8")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR per_shard "(${cases} + ${shards} - 1) / ${shards}")
  if(per_shard LESS 2)
    set(per_shard 2)
  endif()
  math(EXPR shard_timeout "${A_TIMEOUT} * ${per_shard}")
  if(shard_timeout GREATER 1500)
    set(shard_timeout 1500)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(name ${target}/${i})
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES
      LABELS "${A_LABELS}" TIMEOUT ${shard_timeout}
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    if(A_FIXTURES)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${A_FIXTURES}")
    endif()
    suite_test_cost(${name})
  endforeach()
endfunction()

# suite_tests_lock(<target> <lock>...): the shards of a test program take these
# ctest resource locks, so that programs sharing something outside the process
# (the X server's clipboard, a settings file) never run at the same time.
function(suite_tests_lock target)
  get_property(names DIRECTORY PROPERTY TESTS)
  foreach(t ${names})
    if(t MATCHES "^${target}/")
      set_property(TEST ${t} APPEND PROPERTY RESOURCE_LOCK ${ARGN})
    endif()
  endforeach()
endfunction()

# suite_collect_programs(<target>): a target that builds what build/bin ships (programs
# and shared libraries outside the test folders) and the tools under build/tools, so
# ./run builds no test. Called once, after every folder has been added.
function(suite_collect_programs name)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(found)
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    string(FIND "${d}/" "/tests/" in_tests)
    if(NOT in_tests EQUAL -1)
      continue()
    endif()
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE")
        get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
      elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        get_target_property(out ${t} LIBRARY_OUTPUT_DIRECTORY)
      else()
        continue()
      endif()
      if(out MATCHES "^${SUITE_BIN_DIR}(/|$)" OR out STREQUAL "${CMAKE_BINARY_DIR}/tools")
        list(APPEND found ${t})
      endif()
    endforeach()
  endwhile()
  add_custom_target(${name})
  if(found)
    add_dependencies(${name} ${found})
  endif()
endfunction()
