list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AudioCodecTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodecTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataNodeList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataNodeRing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayOrderQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IvsParsers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrvIntelDec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamDecrypt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoCodecFuncs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZQADecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ZQVDecoder.cpp
)
