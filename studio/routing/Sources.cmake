# The two routers of the studio's routes.
list(APPEND studio_sources routing/StudioRouting.h routing/StudioRouting.cpp)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
