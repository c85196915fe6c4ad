# Stand-ins for the phone's photo picker, file preview and share sheet.
list(APPEND studio_sources
  platform/PhotoPicker.h platform/PhotoPicker.cpp
  platform/FileActions.h platform/FileActions.cpp
  platform/WorkExport.h platform/WorkExport.cpp
)
list(APPEND studio_qml_sources platform/PhotoPicker.h platform/FileActions.h platform/WorkExport.h)
list(APPEND studio_qml_files
  platform/PhotoPickerPanel.qml
  platform/FilePreview.qml
  platform/ExportDialog.qml
)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
