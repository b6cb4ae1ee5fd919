# Shared build helpers.

find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)

# A subsystem library: sources, public include root at the top of the tree.
function(qz_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A GoogleTest executable. With SIMULATED, it runs under the simulator's preload
# libraries (tests/sim) so that simulated drives answer its /dev/sg nodes.
function(qz_gtest name)
  cmake_parse_arguments(QT "SIMULATED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  if(QT_SIMULATED)
    target_link_libraries(${name} PRIVATE simdrive)
    get_property(wrapper GLOBAL PROPERTY SIM_WRAPPER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${wrapper})
    add_dependencies(${name} simopenfix)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
