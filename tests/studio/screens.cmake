# The studio's screens: display configuration, hub, routers, editor, works.
find_package(Qt6 REQUIRED COMPONENTS Quick Test)

function(pomelaro_studio_screen_test name)
  qt_add_executable(${name} ${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE pomelaro_studio pomelaro_test_support Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

pomelaro_studio_screen_test(tst_studio_display)
pomelaro_studio_screen_test(tst_studio_hub)
pomelaro_studio_screen_test(tst_studio_routing)
target_link_libraries(tst_studio_routing PRIVATE pomelaro_shell_qml)
pomelaro_studio_screen_test(tst_studio_editor StudioTestSupport.h)
pomelaro_studio_screen_test(tst_studio_works StudioTestSupport.h)
pkg_check_modules(STUDIO_SCREENS_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(tst_studio_works PRIVATE PkgConfig::STUDIO_SCREENS_SNDFILE)
