# Test code built without the clone's folders in its compile lines.
#
# The compiler cache keys an object on its compile line and its preprocessed text; an
# absolute path of this clone in either (a definition such as SUITE_FIXTURE_DIR="/x/y")
# keeps another clone from ever finding it. The test programs' path definitions are
# therefore made calls of suite_in_build()/suite_in_source() (cmake/include/
# SuiteTestPaths.h), and the two folders are linked in from one small unit written here.

set(SUITE_TEST_PATHS_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include)

function(suite_test_paths_library)
  set(dirs ${CMAKE_BINARY_DIR}/suite_test_dirs.c)
  file(CONFIGURE OUTPUT ${dirs} CONTENT
"/* Written by cmake/SuiteTestPaths.cmake. */
const char suite_build_dir[] = \"@CMAKE_BINARY_DIR@\";
const char suite_source_dir[] = \"@CMAKE_SOURCE_DIR@\";
" @ONLY)
  add_library(suite_test_paths STATIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/SuiteTestPaths.c ${dirs})
  target_include_directories(suite_test_paths PRIVATE ${SUITE_TEST_PATHS_INCLUDE})
  target_link_libraries(suite_test_paths PRIVATE Threads::Threads)
  set_target_properties(suite_test_paths PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# Every target of the tree, folder by folder.
function(suite_all_targets dir out)
  get_property(result DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subs})
    suite_all_targets(${sub} more)
    list(APPEND result ${more})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# suite_test_relocate(<target> <pch>): the target's definitions NAME="<path>" under the
# build or source folder become NAME=suite_in_build("<rel>") / suite_in_source("<rel>"),
# and NAME="$<TARGET_FILE:<tgt>>" a suite_in_build() of the file's place in the build.
# <pch> ON: the target's precompiled header declares the two functions (it must come
# first, so nothing is included ahead of it); otherwise the header is included here.
function(suite_test_relocate t pch)
  get_target_property(type ${t} TYPE)
  if(type STREQUAL "UTILITY")
    return()
  endif()
  set(props INTERFACE_COMPILE_DEFINITIONS)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND props COMPILE_DEFINITIONS)
  endif()
  foreach(prop ${props})
    get_target_property(defs ${t} ${prop})
    if(NOT defs)
      continue()
    endif()
    suite_test_relocate_list("${defs}" result changed)
    if(NOT changed)
      continue()
    endif()
    set_property(TARGET ${t} PROPERTY ${prop} "${result}")
    if(prop STREQUAL "INTERFACE_COMPILE_DEFINITIONS")
      # Its users are test code, which all declares the functions (below).
      target_link_libraries(${t} INTERFACE suite_test_paths)
    endif()
  endforeach()
  # Every unit of test code declares the functions, whether or not its own target
  # names a path: a definition may come from a library it uses.
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_include_directories(${t} PRIVATE ${SUITE_TEST_PATHS_INCLUDE})
  if(NOT type STREQUAL "OBJECT_LIBRARY")
    target_link_libraries(${t} PRIVATE suite_test_paths)
  endif()
  if(NOT pch)
    target_compile_options(${t} PRIVATE -include SuiteTestPaths.h)
  endif()
endfunction()

function(suite_test_relocate_list defs out_list out_changed)
  set(result)
  set(changed OFF)
  foreach(d IN LISTS defs)
    if(d MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"\\$<TARGET_FILE:([A-Za-z0-9_.+-]+)>\"$")
      set(rel "$<PATH:RELATIVE_PATH,$<TARGET_FILE:${CMAKE_MATCH_2}>,${CMAKE_BINARY_DIR}>")
      list(APPEND result "${CMAKE_MATCH_1}=suite_in_build(\"${rel}\")")
      set(changed ON)
      continue()
    endif()
    if(d MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"([^\"$]*)\"$")
      set(name ${CMAKE_MATCH_1})
      set(value ${CMAKE_MATCH_2})
      set(call)
      foreach(kind build source)
        if(kind STREQUAL build)
          set(root ${CMAKE_BINARY_DIR})
        else()
          set(root ${CMAKE_SOURCE_DIR})
        endif()
        string(FIND "${value}" "${root}" pos)
        if(NOT pos EQUAL 0)
          continue()
        endif()
        string(LENGTH "${root}" n)
        string(SUBSTRING "${value}" ${n} -1 tail)
        if(tail STREQUAL "" OR tail MATCHES "^/")
          string(REGEX REPLACE "^/" "" tail "${tail}")
          set(call "suite_in_${kind}(\"${tail}\")")
          break()
        endif()
      endforeach()
      if(call)
        list(APPEND result "${name}=${call}")
        set(changed ON)
        continue()
      endif()
    endif()
    list(APPEND result "${d}")
  endforeach()
  set(${out_list} "${result}" PARENT_SCOPE)
  set(${out_changed} ${changed} PARENT_SCOPE)
endfunction()
