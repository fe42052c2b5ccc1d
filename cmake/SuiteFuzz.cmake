# Fuzz targets of the parsers that read outside input.
#
# suite_fuzz_target(<name> SOURCES ... [LIBS ...] [INCLUDES ...] [DEFINES ...] [SEEDS <dir> ...]
#                   [MAX_LEN bytes] [RSS_MB mb] [MALLOC_MB mb] [TIMEOUT seconds])
# Each source set defines LLVMFuzzerTestOneInput (and optionally LLVMFuzzerInitialize).
# - In the clang build (SUITE_SANITIZE=fuzzer, the "fuzz" preset) it becomes the libFuzzer
#   program fuzz/bin/fuzz_<name>, listed in fuzz/targets.tsv for tools/fuzz/run-targets.
# - In the other builds, when tools/fuzz/regressions/<name>/ holds inputs, it becomes the
#   replay program fuzz_replay_<name> and the test fuzz.replay.<name>, which feeds every
#   input that once failed through the same function, without libFuzzer.
# SEEDS: folders of starting inputs; a relative name is a folder the seed maker writes
# under <build>/fuzz/seeds/. The limits default to 2 MiB inputs, 2,560 MB of memory in all,
# 640 MB in one allocation and 10 s per input: above what a parser may hold on purpose
# (2 MB read buffers, frame buffers of 2,048,000 bytes, a decoder's work memory for its
# largest picture), so that an allocation an input merely announces, or a loop, is found.
set(SUITE_FUZZ_REGRESSIONS ${CMAKE_SOURCE_DIR}/tools/fuzz/regressions)
set(SUITE_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)

function(suite_fuzz_target name)
  cmake_parse_arguments(A "" "MAX_LEN;RSS_MB;MALLOC_MB;TIMEOUT" "SOURCES;LIBS;INCLUDES;DEFINES;SEEDS" ${ARGN})
  foreach(v MAX_LEN:2097152 RSS_MB:2560 MALLOC_MB:640 TIMEOUT:10)
    string(REPLACE ":" ";" kv ${v})
    list(GET kv 0 key)
    list(GET kv 1 value)
    if(NOT A_${key})
      set(A_${key} ${value})
    endif()
  endforeach()
  if(SUITE_SANITIZE STREQUAL "fuzzer")
    set(exe fuzz_${name})
    add_executable(${exe} EXCLUDE_FROM_ALL ${A_SOURCES})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_FUZZ_DIR}/bin
      BUILD_RPATH "${SUITE_BIN_DIR}")
    set(seeds)
    foreach(s ${A_SEEDS})
      if(IS_ABSOLUTE ${s})
        list(APPEND seeds ${s})
      else()
        list(APPEND seeds ${SUITE_FUZZ_DIR}/seeds/${s})
      endif()
    endforeach()
    list(JOIN seeds ":" seed_list)
    set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_TARGETS ${exe})
    set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_MANIFEST
      "${name}\t${SUITE_FUZZ_DIR}/bin/${exe}\t${A_MAX_LEN}\t${A_RSS_MB}\t${A_MALLOC_MB}\t${A_TIMEOUT}\t${seed_list}\t${SUITE_FUZZ_REGRESSIONS}/${name}")
  else()
    file(GLOB inputs CONFIGURE_DEPENDS ${SUITE_FUZZ_REGRESSIONS}/${name}/*)
    if(NOT inputs)
      return()
    endif()
    set(exe fuzz_replay_${name})
    add_executable(${exe} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzReplayMain.cpp)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_TEST_BIN_DIR}
      BUILD_RPATH "${SUITE_BIN_DIR};${SUITE_TEST_BIN_DIR}")
    suite_test_compile_settings(${exe})
    add_test(NAME fuzz.replay.${name} COMMAND ${exe} ${SUITE_FUZZ_REGRESSIONS}/${name})
    set_tests_properties(fuzz.replay.${name} PROPERTIES LABELS unit TIMEOUT 300)
    suite_test_cost(fuzz.replay.${name})
  endif()
  if(A_LIBS)
    target_link_libraries(${exe} PRIVATE ${A_LIBS})
  endif()
  if(A_INCLUDES)
    target_include_directories(${exe} PRIVATE ${A_INCLUDES})
  endif()
  if(A_DEFINES)
    target_compile_definitions(${exe} PRIVATE ${A_DEFINES})
  endif()
endfunction()

# After every folder: the list the run script reads, the seed corpora and the target that
# builds them all (the only one the clang build needs).
function(suite_fuzz_finish)
  if(NOT SUITE_SANITIZE STREQUAL "fuzzer")
    return()
  endif()
  get_property(lines GLOBAL PROPERTY SUITE_FUZZ_MANIFEST)
  list(JOIN lines "\n" text)
  file(WRITE ${SUITE_FUZZ_DIR}/targets.tsv "${text}\n")
  get_property(targets GLOBAL PROPERTY SUITE_FUZZ_TARGETS)
  add_executable(fuzz_seed_maker EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/fuzz/SeedMaker.cpp
    ${CMAKE_SOURCE_DIR}/vidcore/tests/orv264/Orv264Converter.cpp)
  target_link_libraries(fuzz_seed_maker PRIVATE vidcore_test_support)
  set_target_properties(fuzz_seed_maker PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUITE_FUZZ_DIR}/bin)
  add_custom_command(OUTPUT ${SUITE_FUZZ_DIR}/seeds/.done
    COMMAND sh ${CMAKE_SOURCE_DIR}/tools/fuzz/make_seeds.sh ${SUITE_FUZZ_DIR}/seeds
            $<TARGET_FILE:fuzz_seed_maker>
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/fuzz/make_seeds.sh fuzz_seed_maker
    COMMENT "Seed corpora of the fuzz targets")
  add_custom_target(suite_fuzz_targets DEPENDS ${SUITE_FUZZ_DIR}/seeds/.done)
  add_dependencies(suite_fuzz_targets ${targets})
endfunction()

# libFuzzer's coverage hooks and the sanitizers' runtime live in the fuzz programs only,
# so the shared libraries of the clang build leave those symbols to the program.
function(suite_fuzz_allow_undefined)
  if(NOT SUITE_SANITIZE STREQUAL "fuzzer")
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs d)
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        get_target_property(opts ${t} LINK_OPTIONS)
        if(opts)
          list(REMOVE_ITEM opts -Wl,--no-undefined)
          set_target_properties(${t} PROPERTIES LINK_OPTIONS "${opts}")
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
