# The door's libraries, as cmake/layers.txt declares them: one per folder of
# src/ (and the curses console on its own), each linked to the libraries its
# line uses. Both the door's own build and the fuzz build include this file,
# so the graph is written once, in that table.

# Globs a folder of src/ once: ZARN_<dir>_SOURCES gets the production sources,
# ZARN_<dir>_TESTS the unit tests (*_test.cc) and the folder's test helpers.
function(zarn_glob dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${ZARN_ROOT}/src/${dir}/*.cc)
  set(tests ${all})
  list(FILTER tests INCLUDE REGEX "(_test|test_support)\\.cc$")
  list(FILTER all EXCLUDE REGEX "(_test|test_support)\\.cc$")
  set(ZARN_${dir}_SOURCES ${all} PARENT_SCOPE)
  set(ZARN_${dir}_TESTS ${tests} PARENT_SCOPE)
endfunction()

# The library of one folder, linked to the libraries it may use.
function(zarn_library name dir)
  zarn_glob(${dir})
  add_library(${name} STATIC ${ZARN_${dir}_SOURCES})
  target_include_directories(${name} PUBLIC ${ZARN_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  set(ZARN_${dir}_TESTS ${ZARN_${dir}_TESTS} PARENT_SCOPE)
endfunction()

# Reads cmake/layers.txt: ZARN_LAYERS the names in order, and for each name
# ZARN_LAYER_<name>_SOURCES (as written) and ZARN_LAYER_<name>_USES.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZARN_ROOT}/cmake/layers.txt)
file(STRINGS ${ZARN_ROOT}/cmake/layers.txt zarn_layer_lines REGEX "^[a-z]")
set(ZARN_LAYERS "")
foreach(line ${zarn_layer_lines})
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields name sources)
  foreach(use ${fields})
    if(NOT use IN_LIST ZARN_LAYERS)
      message(FATAL_ERROR "cmake/layers.txt: ${name} uses ${use}, which is not a line above it")
    endif()
  endforeach()
  list(APPEND ZARN_LAYERS ${name})
  set(ZARN_LAYER_${name}_SOURCES ${sources})
  set(ZARN_LAYER_${name}_USES ${fields})
endforeach()

# A file that is a library of its own leaves its folder's library.
foreach(name ${ZARN_LAYERS})
  if(ZARN_LAYER_${name}_SOURCES MATCHES "^([a-z_]+)/([a-z_/]*[a-z_])$")
    list(APPEND ZARN_SPLIT_${CMAKE_MATCH_1} ${ZARN_ROOT}/src/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.cc)
  endif()
endforeach()
foreach(name ${ZARN_LAYERS})
  set(sources ${ZARN_LAYER_${name}_SOURCES})
  set(links "")
  foreach(use ${ZARN_LAYER_${name}_USES})
    list(APPEND links zarn_${use})
  endforeach()
  if(sources MATCHES "\\.cc$")
    # The program: the top CMakeLists.txt links it with ZARN_<name>_LINKS.
    set(ZARN_${name}_LINKS ${links})
    continue()
  endif()
  if(sources MATCHES "^([a-z_]+)/$")
    set(dir ${CMAKE_MATCH_1})
    zarn_glob(${dir})
    if(ZARN_SPLIT_${dir})
      list(REMOVE_ITEM ZARN_${dir}_SOURCES ${ZARN_SPLIT_${dir}})
    endif()
    add_library(zarn_${name} STATIC ${ZARN_${dir}_SOURCES})
  else()
    add_library(zarn_${name} STATIC ${ZARN_ROOT}/src/${sources}.cc)
  endif()
  target_include_directories(zarn_${name} PUBLIC ${ZARN_ROOT}/src)
  target_link_libraries(zarn_${name} PUBLIC ${links})
endforeach()

# What the libraries take from outside the tree.
# The program's version (ZARN_VERSION, the project version of the top
# CMakeLists.txt) as a header of the lowest library.
configure_file(${ZARN_ROOT}/src/codec/version.h.in ${CMAKE_BINARY_DIR}/generated/codec/version.h @ONLY)
target_include_directories(zarn_codec PUBLIC ${CMAKE_BINARY_DIR}/generated)
# The tcp: line's bounded name look-up (getaddrinfo_a) is in the C library
# from glibc 2.34 on, in libanl before.
include(CheckSymbolExists)
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
check_symbol_exists(getaddrinfo_a netdb.h ZARN_GETADDRINFO_A_IN_LIBC)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT ZARN_GETADDRINFO_A_IN_LIBC)
  target_link_libraries(zarn_platform PUBLIC anl)
endif()
# The curses console is the one file that needs ncurses, so that what needs
# files and locks alone (records, and its fuzz target) links no ncurses.
set(CURSES_NEED_WIDE TRUE)
find_package(Curses REQUIRED)
target_include_directories(zarn_curses PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(zarn_curses PUBLIC ${CURSES_LIBRARIES})
# The league signs and checks its packets with libsodium (Ed25519).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(zarn_league PUBLIC PkgConfig::SODIUM)
# The hub makes its queued copies on a few threads at once.
find_package(Threads REQUIRED)
target_link_libraries(zarn_league PUBLIC Threads::Threads)
