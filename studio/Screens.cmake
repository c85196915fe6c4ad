# The studio's screens: the display configuration, the hub, the tool routers,
# the local editor, the works list and detail, and the platform stand-ins they
# use (photo picker, file preview, export). Each folder lists its own files in
# Sources.cmake, appending to the lists below.
find_package(Qt6 REQUIRED COMPONENTS Multimedia Concurrent Quick GLOBAL)

set(studio_sources)
set(studio_qml_sources)
set(studio_qml_files)
set(studio_include_dirs)
set(studio_link_libraries)
foreach(area controls display platform routing hub editor works)
  include(${CMAKE_CURRENT_LIST_DIR}/${area}/Sources.cmake OPTIONAL)
endforeach()

qt_add_library(pomelaro_studio STATIC ${studio_sources})
qt_add_qml_module(pomelaro_studio
  URI Pomelaro.Studio
  VERSION 1.0
  NO_PLUGIN_OPTIONAL
  SOURCES ${studio_qml_sources}
  QML_FILES ${studio_qml_files}
  DEPENDENCIES Pomelaro.Core Pomelaro.Resources Pomelaro.Watching QtQuick
)
target_include_directories(pomelaro_studio PUBLIC ${studio_include_dirs})
target_link_libraries(pomelaro_studio
  PUBLIC pomelaro_core pomelaro_studio_engine pomelaro_watching pomelaro_resources ${studio_link_libraries}
         Qt6::Gui Qt6::Quick Qt6::Qml Qt6::Multimedia QCoro6::Core QCoro6::Network
  PRIVATE Qt6::Concurrent)
