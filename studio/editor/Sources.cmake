# The local studio editor.
list(APPEND studio_sources editor/StudioEditor.h editor/StudioEditor.cpp)
list(APPEND studio_qml_sources editor/StudioEditor.h)
list(APPEND studio_qml_files editor/EditorPage.qml editor/ChoiceRow.qml)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
