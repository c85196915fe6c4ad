# The studio pages' own button and text field, in the app's dark look.
list(APPEND studio_qml_files controls/StudioButton.qml controls/StudioTextField.qml)
