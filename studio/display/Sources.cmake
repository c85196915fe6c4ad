# The server-driven display configuration, its image view and template list.
list(APPEND studio_sources
  display/StudioDisplay.h display/StudioDisplay.cpp
  display/StudioDisplayImage.h display/StudioDisplayImage.cpp
  display/StudioTemplateModel.h display/StudioTemplateModel.cpp
)
list(APPEND studio_qml_sources display/StudioDisplay.h display/StudioDisplayImage.h display/StudioTemplateModel.h)
list(APPEND studio_qml_files
  display/DisplayImage.qml
  display/StudioTemplateList.qml
)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
