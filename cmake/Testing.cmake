# GoogleTest for both targets. Natively the packaged library is used; for the Windows build it is
# compiled from the packaged sources in /usr/src/googletest with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(QUORVANE_GTEST_SRC "/usr/src/googletest" CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUORVANE_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(QUORVANE_GTEST_LIBS gtest gmock)
else()
  find_package(GTest REQUIRED)
  set(QUORVANE_GTEST_LIBS GTest::gtest GTest::gmock)
endif()
include(GoogleTest)

# Many tests read the databases made by the genuine library. A checkout without them would build
# for minutes and then fail test after test; it stops here instead, with the one line that says why.
get_filename_component(_fixtures_dir "${QUORVANE_FIXTURES_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${_fixtures_dir}")
  message(FATAL_ERROR " The test fixtures folder ${_fixtures_dir} does not exist: put the shared folder beside the checkout, set QUORVANE_FIXTURES_DIR to the SQLite 2 fixtures folder, or configure with -DQUORVANE_BUILD_TESTS=OFF.")
endif()

# quorvane_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [DISPLAY] [MAIN])
# One test executable; each of its tests becomes a ctest test. DISPLAY marks tests that show
# windows (under Wine they run one at a time). Without MAIN, gtest_main is linked.
function(quorvane_add_test)
  cmake_parse_arguments(T "DISPLAY;MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support ${QUORVANE_GTEST_LIBS})
  if(NOT T_MAIN)
    if(CMAKE_CROSSCOMPILING)
      target_link_libraries(${T_NAME} PRIVATE gtest_main)
    else()
      target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
  endif()
  # The folders of fixtures, tools and sources reach the tests as compile-time defaults of
  # test_support (tests/CMakeLists.txt); environment variables of the same names override them.
  set(props LABELS ${T_NAME})
  if(T_DISPLAY)
    # Tests that show windows share the prefix's registry and the files beside the executable
    # (option.ini): one at a time.
    list(APPEND props RESOURCE_LOCK quorvane_display)
  endif()
  # Tests are listed when ctest starts rather than at build time: under Wine listing starts Wine (and
  # the first run creates the prefix, hence the generous timeout).
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES ${props})
endfunction()
