# The main window's popups: the toolbox and the window-count popup, as an
# object library the main window links. Included once, from wherever.
include_guard(GLOBAL)
set(CMAKE_AUTOMOC ON)
find_package(Qt5 REQUIRED COMPONENTS Widgets)

set(LUMAVIST_POPUPS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LUMAVIST_POPUPS_AUX ${CMAKE_CURRENT_LIST_DIR}/../popups)

# The button pictures are drawn by our own tool at build time and compiled in
# under ":/Resources/".
set(POPUP_SKIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/popup_skins)
suite_skin_pictures(lumavist_drawpopupskins SOURCE ${LUMAVIST_POPUPS_AUX}/drawpopupskins.cpp
  NAME lumavist_popup_skins DIR ${POPUP_SKIN_DIR}
  COMMENT "Drawing the Lumavist popups' button pictures" OUT POPUP_SKIN_CPP)

add_library(lumavist_popups OBJECT
  ${LUMAVIST_POPUPS_DIR}/toolsmenu.h
  ${LUMAVIST_POPUPS_DIR}/toolsmenu.cpp
  ${LUMAVIST_POPUPS_DIR}/playwndlayoutmenu.h
  ${LUMAVIST_POPUPS_DIR}/playwndlayoutmenu.cpp
  ${POPUP_SKIN_CPP})
target_include_directories(lumavist_popups PUBLIC ${LUMAVIST_POPUPS_DIR})
target_link_libraries(lumavist_popups PUBLIC widgetry Qt5::Widgets)

add_subdirectory(${LUMAVIST_POPUPS_AUX}/tests ${CMAKE_CURRENT_BINARY_DIR}/popups_tests)
