# Warnings for the project's own targets (never for third-party code).
function(arv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  # GCC 12 reports overlapping copies inside std::string's operator+ at -O3
  # (a known false alarm of that version); it would stop optimised builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(ARV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# arv_library(name SOURCES ... DEPS ... PRIVATE_DEPS ...): one static library
# per source folder. DEPS are the libraries its headers use; PRIVATE_DEPS those
# only its sources use (a third-party library behind an adapter), so they do
# not reach the targets that link this one.
function(arv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  arv_warnings(${name})
  # The core must build without the platform: checked once every folder has
  # defined its targets, whatever order they were added in.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/src/" at)
  if(at EQUAL 0)
    # A deferred call reads its variables when it runs: put the values in now.
    set(args "[[${name}]]")
    foreach(dep IN LISTS ARG_DEPS ARG_PRIVATE_DEPS)
      string(APPEND args " [[${dep}]]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL
                                             _arv_check_core_deps ${args})")
  endif()
endfunction()

# Fails the configuration when a library of src/ names a platform library or a
# third-party one: src/ is portable standard C++ on its own.
function(_arv_check_core_deps name)
  foreach(dep IN LISTS ARGN)
    set(at -1)
    if(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      get_target_property(dir ${dep} SOURCE_DIR)
      if(NOT imported)
        string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/src/" at)
      endif()
    endif()
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "${name} (src/) links ${dep}, which is not a library of src/: "
                          "the core reaches the platform only through the seams of src/host")
    endif()
  endforeach()
endfunction()

# arv_test(name SOURCES ... DEPS ...): a GoogleTest program whose cases CTest discovers.
function(arv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  arv_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
                       "ARV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARV_TEST_PROPERTIES})
endfunction()

# Adds every direct subfolder that has a CMakeLists.txt, in name order, but
# none named in ARV_SKIPPED_FOLDERS (those of the other platform).
function(arv_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt
       AND NOT child IN_LIST ARV_SKIPPED_FOLDERS)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
