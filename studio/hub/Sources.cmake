# The studio tab's hub.
list(APPEND studio_sources hub/TechView.h hub/TechView.cpp)
list(APPEND studio_qml_sources hub/TechView.h)
list(APPEND studio_qml_files hub/TechPage.qml hub/TechCard.qml)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
