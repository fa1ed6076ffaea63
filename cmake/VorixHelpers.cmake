# Shared CMake helpers.
#
# Libraries collect their sources by folder: every .cpp/.h under the listed folders belongs to the
# library, so adding a file never means editing a list.

# vorix_glob_sources(<out-var> <folder>... [EXCLUDE <regex>])
function(vorix_glob_sources out)
  cmake_parse_arguments(ARG "" "EXCLUDE" "" ${ARGN})
  set(files)
  foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(APPEND files ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Precompiled common headers (cmake/pch/) for the core and widget libraries, the application, the
# test support and the demo backend. With line tables only (-g1), a widget source that loads the
# precompiled Qt header compiles in about half the time, a core source in four fifths (measured
# on two cores with g++); with full debug information the header was large enough to cost as much
# as it saved. The generated API precompiles its own, far larger headers
# (API/Generated/CMakeLists.txt). A library can ask with vorix_add_library(... PRECOMPILE_HEADERS).
option(VORIX_PRECOMPILE_HEADERS "Precompile the common headers of the Qt-heavy targets" ON)
option(VORIX_PRECOMPILE_TEST_HEADERS "Precompile the test headers of the test executables" OFF)
set(VORIX_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# Unity builds for the test executables: the sources of one executable are compiled in batches,
# so the test, Qt and project headers are parsed once per batch. A source that cannot share a
# batch (file-scope names that clash with another's) sets SKIP_UNITY_BUILD_INCLUSION.
option(VORIX_UNITY_TESTS "Compile the test executables in unity batches" ON)
set(VORIX_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of a test executable")

# Unity builds for the libraries: a library's sources are compiled in batches of
# VORIX_UNITY_LIBS_BATCH_SIZE, in folder order, so the headers a folder's sources share are parsed
# once per batch. File-scope helpers (also those in an anonymous namespace) share the batch with
# the other sources of their library: give them names that say what they are for, or set
# SKIP_UNITY_BUILD_INCLUSION on a source that cannot share.
option(VORIX_UNITY_LIBS "Compile the libraries in unity batches" ON)
set(VORIX_UNITY_LIBS_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of a library")

# vorix_unity_library(<target>)
function(vorix_unity_library target)
  if(VORIX_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORIX_UNITY_LIBS_BATCH_SIZE})
    # A batch includes its sources, so g++ takes each one for a header and warns of every type
    # in an anonymous namespace that a named type uses.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vorix_precompile_headers(<target>)
function(vorix_precompile_headers target)
  if(VORIX_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${VORIX_PCH_DIR}/VorixPrecompiled.h)
  endif()
endfunction()

# vorix_test_optimization(<target>)
# Test code is optimised lightly: -O1 compiles a test source about a fifth faster than -O2, and
# the time a test takes is spent in the libraries it drives, which keep the configuration's level.
function(vorix_test_optimization target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:-O1>")
endfunction()

# vorix_add_test_executable(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One executable per test area, run through CTest test by test.
function(vorix_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vorix_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  vorix_test_optimization(${name})
  if(VORIX_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORIX_UNITY_BATCH_SIZE})
    # A batch includes its sources, so g++ takes each one for a header and warns of every test
    # fixture in an anonymous namespace.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  # A test executable of the tests folder itself loads the test support's precompiled header
  # (standard, Qt and QCoro headers; built anyway): a test batch compiles about a seventh faster.
  # Each folder defines its own QT_TESTCASE_BUILDDIR, so the areas with a folder of their own
  # cannot load it; nor can any when the larger test header below is asked for.
  if(VORIX_PRECOMPILE_HEADERS AND NOT VORIX_PRECOMPILE_TEST_HEADERS
      AND CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/tests")
    target_precompile_headers(${name} REUSE_FROM vorix_test_support)
    # Most test areas have no header for moc, and loading the header for the near-empty moc
    # source cost more than the source itself (1.5 s against 0.4 s).
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # Test executables of one folder that link the same libraries compile with the same flags, so
  # the first one precompiles the test headers and the others reuse its result. (Each folder
  # defines its own QT_TESTCASE_BUILDDIR, which would make another folder's header unusable.)
  # Off by default: with unity batches, loading the large test header costs the batches more
  # (mostly in the kernel) than it saves; measured on two cores, test step time doubled.
  if(VORIX_PRECOMPILE_TEST_HEADERS)
    string(JOIN "," libs_key ${ARG_LIBS} ${CMAKE_CURRENT_BINARY_DIR})
    string(MAKE_C_IDENTIFIER "vorix_test_pch_${libs_key}" owner_property)
    get_property(owner GLOBAL PROPERTY ${owner_property})
    if(owner)
      target_precompile_headers(${name} REUSE_FROM ${owner})
    else()
      target_precompile_headers(${name} PRIVATE ${VORIX_PCH_DIR}/VorixPrecompiledTests.h)
      set_property(GLOBAL PROPERTY ${owner_property} ${name})
    endif()
  endif()
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# vorix_add_library(<name> FOLDERS <folders...> [EXCLUDE <regex>] DEPS <targets...>
#                   [PRECOMPILE_HEADERS])
# A static library of every source under the folders. While an area has no sources yet it is an
# interface library, so the dependency chain already links. PRECOMPILE_HEADERS marks a Qt-heavy
# library (widgets) whose sources share the precompiled common headers when
# VORIX_PRECOMPILE_HEADERS is on.
function(vorix_add_library name)
  cmake_parse_arguments(ARG "PRECOMPILE_HEADERS" "EXCLUDE" "FOLDERS;DEPS" ${ARGN})
  if(ARG_EXCLUDE)
    vorix_glob_sources(sources ${ARG_FOLDERS} EXCLUDE "${ARG_EXCLUDE}")
  else()
    vorix_glob_sources(sources ${ARG_FOLDERS})
  endif()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_PRECOMPILE_HEADERS)
      vorix_precompile_headers(${name})
    endif()
    vorix_unity_library(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
