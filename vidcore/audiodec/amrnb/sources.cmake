list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AmrTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrDec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrSpeechTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrSpeechMath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrLsf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrCodebooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrGains.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrExcitation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrDtx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrPostFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AmrSpeechDecoder.cpp
)
