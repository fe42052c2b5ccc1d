list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MjpegSampling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegHuffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegDefaultHuffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegIdct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegIdctSse2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegCopyPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegMarkers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MjpegDec.cpp
)
