# Picture routines shared with Glaze, and the processor-feature probe.
list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CpuFeatures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageScale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourAdjust.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureFilters.cpp
)
