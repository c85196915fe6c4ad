# The works made on this device: the list, the detail, its picture and the
# decoding of speech files for the player.
list(APPEND studio_sources
  works/LocalStudioShelf.h works/LocalStudioShelf.cpp
  works/StudioDetail.h works/StudioDetail.cpp
  works/WorkPlayback.h works/WorkPlayback.cpp
  works/WorkPicture.h works/WorkPicture.cpp
  works/SpeechAudio.h works/SpeechAudio.cpp
)
list(APPEND studio_qml_sources works/LocalStudioShelf.h works/StudioDetail.h works/WorkPlayback.h works/WorkPicture.h)
list(APPEND studio_qml_files works/ShelfPage.qml works/DetailPage.qml works/PlayerControls.qml)
list(APPEND studio_include_dirs ${CMAKE_CURRENT_LIST_DIR})
