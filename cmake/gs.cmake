# Shared compile settings for every target of the project.
function(gs_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(GS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # The simulation must be bit-reproducible: no fused multiply-add contraction,
  # no fast-math.
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
  # Line tables only: backtraces and sanitizer reports keep their files and
  # lines, and the build of every test and benchmark program stays a few
  # gigabytes instead of tens (full debug info is one option away).
  if(NOT GS_FULL_DEBUG_INFO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
  endif()
  # Debug sections compressed in objects and programs: a third of the disk,
  # and every debugger and symbolizer on the machine reads them.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-gz>)
  target_link_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-gz>)
  if(GS_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A library from the .cpp files of src/<dir>; with RECURSE its subfolders too
# (a library whose folders are its subsystems), otherwise not (subfolders that
# are libraries of their own). The library is named after the folder unless
# NAME is given.
function(gs_library dir)
  cmake_parse_arguments(ARG "RECURSE" "NAME" "EXCLUDE" ${ARGN})
  set(name ${dir})
  if(ARG_NAME)
    set(name ${ARG_NAME})
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
  endif()
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  gs_target_options(${name})
endfunction()

# Every .cpp in tests/<lib>/ (with RECURSE, and in its subfolders) goes into
# one test executable per library; each GoogleTest case becomes its own CTest
# test.
#
# GL marks test programs that drive the system's OpenGL driver: under the
# sanitizers their leak check is off, because the software driver keeps
# allocations of its own at exit that no code of ours can free (address and
# undefined-behaviour checks stay on).
function(gs_tests lib)
  cmake_parse_arguments(ARG "RECURSE;GL" "DIR" "" ${ARGN})
  set(dir ${lib})
  if(ARG_DIR)
    set(dir ${ARG_DIR})
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  endif()
  if(NOT sources)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${sources})
  gs_target_options(${exe})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest GTest::gtest_main
    nlohmann_json::nlohmann_json)
  target_compile_definitions(${exe} PRIVATE
    GS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" GS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(GS_SANITIZE AND ARG_GL)
    # No session bus either: without an address the window library's bus
    # client forks a launcher, and a child forked from a threaded sanitized
    # process can hang for good in the sanitizer's allocator.
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/gs-no-session-bus")
  else()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
