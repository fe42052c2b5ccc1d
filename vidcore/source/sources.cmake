list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FileManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SourceBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamSource.cpp
)
