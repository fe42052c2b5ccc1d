# Snapshot conversion, the JPEG encoder, picture rotation, the deinterlacer and
# motion flow.
list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Deinterlacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegDsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegDspSse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionFlowDsp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionFlowDspSse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionFlowSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RotateYV12.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotPicture.cpp
)
