list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OrvDsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDspGroups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvMc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvMcSse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvTransform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvTransformSse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDeblockTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDeblockFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDeblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDeblockSse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDeblockPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvDeblockPictureSlot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvTemporalFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvTemporalFilterSse2.cpp
)
