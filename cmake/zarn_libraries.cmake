# The door's libraries, one per folder of src/, each linking only the folders
# below it (codec, platform, monitor, term, door, call, then records and cards,
# then league, then game); records links only codec, platform and term.
# Both the door's own build and the fuzz build include this file, so the graph
# is written once.

# Globs a folder of src/ once: ZARN_<dir>_SOURCES gets the production sources,
# ZARN_<dir>_TESTS the unit tests (*_test.cc) and the folder's test helpers.
function(zarn_glob dir)
  file(GLOB all CONFIGURE_DEPENDS ${ZARN_ROOT}/src/${dir}/*.cc)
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

set(CURSES_NEED_WIDE TRUE)
find_package(Curses REQUIRED)

# The program's version (ZARN_VERSION, the project version of the top
# CMakeLists.txt) as a header of the lowest library.
configure_file(${ZARN_ROOT}/src/codec/version.h.in ${CMAKE_BINARY_DIR}/generated/codec/version.h @ONLY)
zarn_library(zarn_codec codec)
target_include_directories(zarn_codec PUBLIC ${CMAKE_BINARY_DIR}/generated)
# The platform folder is two libraries: the curses console (the one file that
# needs ncurses) apart from the rest, so that what needs files and locks
# alone (records, and its fuzz target) links no ncurses.
zarn_glob(platform)
list(FILTER ZARN_platform_SOURCES EXCLUDE REGEX "/console_curses\\.cc$")
add_library(zarn_platform STATIC ${ZARN_platform_SOURCES})
target_include_directories(zarn_platform PUBLIC ${ZARN_ROOT}/src)
target_link_libraries(zarn_platform PUBLIC zarn_codec)
# The tcp: line's bounded name look-up (getaddrinfo_a) is in the C library
# from glibc 2.34 on, in libanl before.
include(CheckSymbolExists)
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
check_symbol_exists(getaddrinfo_a netdb.h ZARN_GETADDRINFO_A_IN_LIBC)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT ZARN_GETADDRINFO_A_IN_LIBC)
  target_link_libraries(zarn_platform PUBLIC anl)
endif()
add_library(zarn_curses STATIC ${ZARN_ROOT}/src/platform/console_curses.cc)
target_include_directories(zarn_curses PUBLIC ${ZARN_ROOT}/src PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(zarn_curses PUBLIC zarn_platform ${CURSES_LIBRARIES})
zarn_library(zarn_monitor monitor zarn_curses)
# The emulator and the output primitives need the codecs and the line seam
# alone, so the records may draw a bulletin into cells without the curses.
zarn_library(zarn_term term zarn_platform)
zarn_library(zarn_door door zarn_term zarn_monitor)
zarn_library(zarn_call call zarn_door)
# Records need the codecs, the files and the emulator (a bulletin's web page
# is its cells) alone: the run-time error value (platform/run_error.h) and
# the money text (codec/money.h) sit there, and no door or curses comes in.
zarn_library(zarn_records records zarn_term)
zarn_library(zarn_cards cards zarn_call)
# The league signs and checks its packets with libsodium (Ed25519).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The hub makes its queued copies on a few threads at once.
find_package(Threads REQUIRED)
zarn_library(zarn_league league zarn_records PkgConfig::SODIUM Threads::Threads)
zarn_library(zarn_game game zarn_cards zarn_records zarn_league)
