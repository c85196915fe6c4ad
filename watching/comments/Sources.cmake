# The comments sheet of the watch screen.
list(APPEND watching_sources comments/CommentsView.h comments/CommentsView.cpp)
list(APPEND watching_qml_sources comments/CommentsView.h)
list(APPEND watching_qml_files comments/CommentsPage.qml)
list(APPEND watching_include_dirs ${CMAKE_CURRENT_LIST_DIR})
