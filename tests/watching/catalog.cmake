# The film list screen against the in-process local service.
pomelaro_watching_test(tst_catalog)
target_link_libraries(tst_catalog PRIVATE pomelaro_test_support)
# The page itself is loaded once, offscreen, through the static QML plugins
# (its search field is the app's shared one).
target_link_libraries(tst_catalog PRIVATE Qt6::Quick pomelaro_coreplugin pomelaro_resourcesplugin pomelaro_watchingplugin)

# The library page scrolled through thousands of films with covers while the
# thread pool is crowded.
pomelaro_watching_test(tst_catalog_scroll)
target_link_libraries(tst_catalog_scroll PRIVATE pomelaro_shell_qml pomelaro_test_support)
