# The main window's popups: the toolbox and the window-count popup, as an
# object library the main window links. Included once, from wherever.
include_guard(GLOBAL)
set(CMAKE_AUTOMOC ON)
find_package(Qt5 REQUIRED COMPONENTS Widgets)

set(LUMAVIST_POPUPS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LUMAVIST_POPUPS_AUX ${CMAKE_CURRENT_LIST_DIR}/../popups)

# The button pictures are drawn by our own tool at build time and compiled in
# under ":/Resources/".
add_executable(lumavist_drawpopupskins ${LUMAVIST_POPUPS_AUX}/drawpopupskins.cpp)
target_link_libraries(lumavist_drawpopupskins PRIVATE Qt5::Gui)
set_target_properties(lumavist_drawpopupskins PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(POPUP_SKIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/popup_skins)
set(POPUP_SKIN_CPP ${POPUP_SKIN_DIR}/qrc_lumavist_popup_skins.cpp)
add_custom_command(
  OUTPUT ${POPUP_SKIN_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${POPUP_SKIN_DIR}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:lumavist_drawpopupskins> ${POPUP_SKIN_DIR}
  COMMAND Qt5::rcc -name lumavist_popup_skins ${POPUP_SKIN_DIR}/lumavist_popup_skins.qrc
          -o ${POPUP_SKIN_CPP}
  DEPENDS lumavist_drawpopupskins
  COMMENT "Drawing the Lumavist popups' button pictures"
  VERBATIM)
set_source_files_properties(${POPUP_SKIN_CPP} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)

add_library(lumavist_popups OBJECT
  ${LUMAVIST_POPUPS_DIR}/toolsmenu.h
  ${LUMAVIST_POPUPS_DIR}/toolsmenu.cpp
  ${LUMAVIST_POPUPS_DIR}/playwndlayoutmenu.h
  ${LUMAVIST_POPUPS_DIR}/playwndlayoutmenu.cpp
  ${POPUP_SKIN_CPP})
target_include_directories(lumavist_popups PUBLIC ${LUMAVIST_POPUPS_DIR})
target_link_libraries(lumavist_popups PUBLIC widgetry Qt5::Widgets)

add_subdirectory(${LUMAVIST_POPUPS_AUX}/tests ${CMAKE_CURRENT_BINARY_DIR}/popups_tests)
