list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ProgramDescriptors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyFrameList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDefDemux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvGroupRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvSample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvSource.cpp
)
