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

# Precompiled common headers (cmake/pch/): every library and test target parses the Qt, QCoro and
# test headers once instead of once per source. Off by default: with g++ a Qt-wide header costs a
# few seconds to load in every source, about what it saves in a small Qt Core source, so it pays
# only where sources include much more (widgets, tests). Switch it on to measure.
option(VORIX_PRECOMPILE_HEADERS "Precompile the common headers of every library and test" OFF)
set(VORIX_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# vorix_precompile_headers(<target>)
function(vorix_precompile_headers target)
  if(VORIX_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${VORIX_PCH_DIR}/VorixPrecompiled.h)
  endif()
endfunction()

# vorix_add_test_executable(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One executable per test area, run through CTest test by test.
function(vorix_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vorix_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test executables that link the same libraries compile with the same flags, so the first one
  # precompiles the test headers and the others reuse its result.
  if(VORIX_PRECOMPILE_HEADERS)
    string(JOIN "," libs_key ${ARG_LIBS})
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

# vorix_add_library(<name> FOLDERS <folders...> [EXCLUDE <regex>] DEPS <targets...>)
# A static library of every source under the folders. While an area has no sources yet it is an
# interface library, so the dependency chain already links.
function(vorix_add_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "FOLDERS;DEPS" ${ARGN})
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
    vorix_precompile_headers(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
