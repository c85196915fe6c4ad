# The local studio editor.
list(APPEND studio_sources editor/EditorFactory.cpp)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
