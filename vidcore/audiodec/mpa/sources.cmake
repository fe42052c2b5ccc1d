list(APPEND VIDCORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MpaDec.cpp)
find_package(PkgConfig REQUIRED)
suite_pkg_modules(MAD mad)
list(APPEND VIDCORE_LINK_LIBS PkgConfig::MAD)
