# The two routers of the studio's routes and the stand-ins of the AI forms.
list(APPEND studio_sources
  routing/StudioRouting.h routing/StudioRouting.cpp
  routing/StudioFormPlaceholder.h routing/StudioFormPlaceholder.cpp
)
list(APPEND studio_qml_sources routing/StudioFormPlaceholder.h)
list(APPEND studio_qml_files routing/FormPlaceholderPage.qml)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
