list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FillupDataNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GroupHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QueuedFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtpDemux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtpJpegHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RtpSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WatermarkDecrypt.cpp
)
# The OEM text block's key, 16 characters.
set(VIDCORE_OEM_TEXT_KEY "qz_plume_ovr_k27" CACHE STRING "Fixed key of the OEM text block (16 characters)")
add_compile_definitions(VIDCORE_OEM_TEXT_KEY="${VIDCORE_OEM_TEXT_KEY}")
list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AudioFrameHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EsFrameInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/H264PictureOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mpeg2Splitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PsDemux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TsFrameGather.cpp
)
