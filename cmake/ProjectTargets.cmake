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

# arv_library(name SOURCES ... PUBLIC_DEPS ... DEPS ... PRIVATE_DEPS ...): one
# static library per source folder. PUBLIC_DEPS are the libraries its headers
# use, which reach the targets that link this one; DEPS those only its sources
# use, private; PRIVATE_DEPS is the same as DEPS, for the third-party libraries
# behind an adapter. At the end of the configuration every library's includes
# are checked against what it lists (_arv_check_includes).
function(arv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  arv_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ARV_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY ARV_PUBLIC_DEPS_${name} ${ARG_PUBLIC_DEPS})
  set_property(GLOBAL PROPERTY ARV_ALL_DEPS_${name} ${ARG_PUBLIC_DEPS} ${ARG_DEPS}
                                                     ${ARG_PRIVATE_DEPS})
  get_property(checking GLOBAL PROPERTY ARV_CHECKING_INCLUDES)
  if(NOT checking)
    set_property(GLOBAL PROPERTY ARV_CHECKING_INCLUDES TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _arv_check_includes)
  endif()
  # The core must build without the platform: checked once every folder has
  # defined its targets, whatever order they were added in.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/src/" at)
  if(at EQUAL 0)
    # A deferred call reads its variables when it runs: put the values in now.
    set(args "[[${name}]]")
    foreach(dep IN LISTS ARG_PUBLIC_DEPS ARG_DEPS ARG_PRIVATE_DEPS)
      string(APPEND args " [[${dep}]]")
    endforeach()
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL
                                             _arv_check_core_deps ${args})")
  endif()
endfunction()

# The project's libraries that `name` sees the headers of: the libraries in
# `deps` and, through them, what each of those lists publicly.
function(_arv_seen out)
  set(seen)
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue dep)
    if(dep IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${dep})
    get_property(public GLOBAL PROPERTY ARV_PUBLIC_DEPS_${dep})
    list(APPEND queue ${public})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when a library includes what it may not: src/ no
# header of platform/ or app/, platform/ none of app/, and no library the
# header of a project library it does not list (a header of its own only the
# headers of what it lists publicly). A file belongs to the library of the
# source of its name; a header without one, to its folder's one library.
function(_arv_check_includes)
  get_property(libraries GLOBAL PROPERTY ARV_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    get_target_property(sources ${library} SOURCES)
    set_property(GLOBAL APPEND PROPERTY ARV_LIBRARIES_IN_${folder} ${library})
    foreach(source IN LISTS sources)
      get_filename_component(stem ${source} NAME_WE)
      set_property(GLOBAL PROPERTY ARV_OWNER_${folder}/${stem} ${library})
    endforeach()
  endforeach()
  set(faults)
  foreach(library IN LISTS libraries)
    get_target_property(dir ${library} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    get_property(together GLOBAL PROPERTY ARV_LIBRARIES_IN_${folder})
    list(LENGTH together alone)
    get_property(public GLOBAL PROPERTY ARV_PUBLIC_DEPS_${library})
    get_property(all GLOBAL PROPERTY ARV_ALL_DEPS_${library})
    _arv_seen(seen_by_headers ${public})
    _arv_seen(seen_by_sources ${all})
    file(GLOB files RELATIVE ${dir} ${dir}/*.h ${dir}/*.cpp)
    foreach(file IN LISTS files)
      get_filename_component(stem ${file} NAME_WE)
      get_property(owner GLOBAL PROPERTY ARV_OWNER_${folder}/${stem})
      # A file of no library's sources: a header without a source of its
      # name belongs to the folder's one library; the rest are programs' or
      # of libraries this platform does not build.
      if(NOT owner STREQUAL library)
        if(owner OR NOT alone EQUAL 1 OR file MATCHES "\\.cpp$" OR EXISTS ${dir}/${stem}.cpp)
          continue()
        endif()
      endif()
      file(STRINGS ${dir}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
        set(where "${folder}/${file} includes ${included}")
        if((folder MATCHES "^src(/|$)" AND included MATCHES "^(platform|app)/")
           OR (folder MATCHES "^platform(/|$)" AND included MATCHES "^app/"))
          list(APPEND faults "${where}: ${folder} may not reach that far")
          continue()
        endif()
        get_filename_component(included_folder ${included} DIRECTORY)
        get_filename_component(included_stem ${included} NAME_WE)
        get_property(in_folder GLOBAL PROPERTY ARV_LIBRARIES_IN_${included_folder})
        list(LENGTH in_folder count)
        if(count EQUAL 1)
          set(of ${in_folder})
        else()
          get_property(of GLOBAL PROPERTY ARV_OWNER_${included_folder}/${included_stem})
        endif()
        if(NOT of OR of STREQUAL library)
          continue()
        endif()
        if(file MATCHES "\\.h$" AND NOT of IN_LIST seen_by_headers)
          list(APPEND faults "${where}, a header of ${of}: ${library} lists it in PUBLIC_DEPS")
        elseif(NOT of IN_LIST seen_by_sources)
          list(APPEND faults "${where}, a header of ${of}: ${library} lists it in DEPS")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes a library may not have:\n  ${text}")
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
