list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PortTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortLife.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortPosition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortCallbacks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortCallbackAdapters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortFisheye.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortFixed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortUnsupported.cpp
)
