# The skin-drawing tools: each program's or library's own pictures are drawn
# at build time by a tool made of its drawing source and the shared writer,
# and compiled in through a generated resource file.
add_library(skin_pictures STATIC ${CMAKE_CURRENT_LIST_DIR}/skinpictures.cpp ${CMAKE_CURRENT_LIST_DIR}/skinpictures.h)
target_include_directories(skin_pictures PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(skin_pictures PUBLIC Qt5::Gui)

# suite_skin_pictures(<tool> SOURCE <file> NAME <resource name> DIR <folder>
#                     COMMENT <text> OUT <variable>)
# Draws into DIR; the variable is set to the generated source to compile in.
function(suite_skin_pictures tool)
  cmake_parse_arguments(A "" "SOURCE;NAME;DIR;COMMENT;OUT" "" ${ARGN})
  add_executable(${tool} ${A_SOURCE})
  target_link_libraries(${tool} PRIVATE skin_pictures)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(cpp ${A_DIR}/qrc_${A_NAME}.cpp)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_DIR}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:${tool}> ${A_DIR}
    COMMAND Qt5::rcc -name ${A_NAME} ${A_DIR}/${A_NAME}.qrc -o ${cpp}
    DEPENDS ${tool}
    COMMENT "${A_COMMENT}"
    VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)
  set(${A_OUT} ${cpp} PARENT_SCOPE)
endfunction()
