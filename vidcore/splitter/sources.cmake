list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BlockHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FillupDataNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GroupHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WatermarkDecrypt.cpp
)
