# GoogleTest for a cross build: Debian's googletest sources, compiled with the
# cross compiler, under the names find_package(GTest) gives a native build
# (recent googletest defines them itself).
# Its headers count as system headers, so the project's warnings stay its own.
set(ARV_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for the target")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ARV_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest SYSTEM EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# Under Wine: one wineserver for the whole run, started by the first test and
# stopped by the last. It is started detached from every output, since ctest
# waits for the output of a test to close and a persistent wineserver keeps
# it open; a wineserver per test is slow and drops connections.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_server_start COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine_server.sh start)
  add_test(NAME wine_server_stop COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine_server.sh stop)
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
  set(ARV_TEST_PROPERTIES FIXTURES_REQUIRED wine)
endif()
