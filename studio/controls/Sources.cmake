# The studio pages' own button, in the app's dark look.
list(APPEND studio_qml_files controls/StudioButton.qml)
