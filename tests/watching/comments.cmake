# The comments sheet against the in-process local service.
pomelaro_watching_test(tst_comments)
target_link_libraries(tst_comments PRIVATE pomelaro_test_support)
