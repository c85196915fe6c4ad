# The watch screen: its model-facing C++ and its QML page.
list(APPEND watching_sources
  watch/WatchView.h watch/WatchView.cpp
)
list(APPEND watching_qml_sources watch/WatchView.h)
list(APPEND watching_qml_files
  watch/WatchPage.qml
  watch/WatchSideRail.qml
  watch/WatchInfoBlock.qml
  watch/WatchControlBar.qml
  watch/WatchEpisodeSheet.qml
  watch/WatchSymbol.qml
  watch/WatchSheet.qml
)
list(APPEND watching_include_dirs ${CMAKE_CURRENT_LIST_DIR})
