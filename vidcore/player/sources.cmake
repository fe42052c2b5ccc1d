list(APPEND VIDCORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BackStepCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackStepDecoders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackStepMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackStepPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineEnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FisheyeGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerBackStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerMotionFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerThreads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerSeek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SyncGroup.cpp
)
list(APPEND VIDCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionDescription.cpp)
