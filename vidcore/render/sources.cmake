list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AudioPlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CropPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D3DDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeLibraries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyePorts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageEnhance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IvsOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvWavePlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoDisplayFisheye.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoDisplayRegions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoDisplayRender.cpp
)
list(APPEND VIDCORE_LINK_LIBS glaze x11window Soundout waveout glyphcell)
