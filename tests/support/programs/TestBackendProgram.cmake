# The local test backend as a program, started by scripts/run as a demo backend. Each Demo*.cpp
# is one area of the demo and registers itself (DemoArea.h). The demo is an object library: each
# area's objects are linked whole (a static library would drop the areas nothing names), into the
# program and into the accessibility-bus walk of the application.
file(GLOB demo_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Demo*.cpp)
add_library(vorix_test_demo OBJECT ${demo_sources})
target_link_libraries(vorix_test_demo PUBLIC vorix_test_support)
add_executable(vorix-test-backend ${CMAKE_CURRENT_LIST_DIR}/TestBackendMain.cpp)
target_link_libraries(vorix-test-backend PRIVATE vorix_test_demo vorix_test_support)
# Test code like the support library it is built on: the same light optimisation, so it loads
# the support library's precompiled header instead of building one of its own (it is defined in
# the tests folder's scope for that: Qt's test library defines the build folder).
vorix_test_optimization(vorix_test_demo)
vorix_test_optimization(vorix-test-backend)
if(VORIX_PRECOMPILE_HEADERS)
  target_precompile_headers(vorix_test_demo REUSE_FROM vorix_test_support)
  target_precompile_headers(vorix-test-backend REUSE_FROM vorix_test_support)
endif()
