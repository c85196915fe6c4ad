# The watch screen's model against broken replies and broken media transfers.
pomelaro_watching_test(tst_playback_faults)
target_link_libraries(tst_playback_faults PRIVATE pomelaro_test_support)
