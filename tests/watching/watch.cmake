# The watch screen against the in-process local service and a fake player;
# its page is loaded offscreen too.
pomelaro_watching_test(tst_watchview)
find_package(Qt6 REQUIRED COMPONENTS QuickControls2)
target_link_libraries(tst_watchview PRIVATE pomelaro_test_support
  pomelaro_coreplugin pomelaro_resources pomelaro_resourcesplugin pomelaro_watchingplugin Qt6::QuickControls2)
