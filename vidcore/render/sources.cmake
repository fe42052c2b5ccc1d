list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AudioPlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D3DDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvWavePlay.cpp
)
list(APPEND VIDCORE_LINK_LIBS glaze x11window Soundout waveout)
