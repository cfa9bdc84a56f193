# Shared compile settings for every target of the project.
function(gs_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(GS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 at -O3 (Release) reports faults that cannot happen in inlined
  # standard library code: overlapping copies in std::string's insert and
  # replace (`"text" + std::string(...)`, -Wrestrict), writes past a vector
  # that grows (-Wstringop-overflow), reads of a std::optional's unset value
  # when a record is copied (-Wmaybe-uninitialized). Known false positives of
  # that compiler, which code of ours cannot avoid at every call. Release and
  # MinSizeRel, which CI does not build, go without these three, so that every
  # build type builds with warnings as errors and stays so; RelWithDebInfo
  # and Debug, which CI builds, keep them all.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release,MinSizeRel>:-Wno-restrict;-Wno-stringop-overflow;-Wno-maybe-uninitialized>")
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
  # The unreachable-function check (scripts/unreachable) builds without
  # optimisation, so that no call is inlined or cloned away and the links see
  # the call graph of the source, and with every function and datum in a
  # section of its own, so that the linker can drop each one nothing reaches.
  if(GS_UNREACHABLE_CHECK)
    target_compile_options(${target} PRIVATE -O0 -ffunction-sections -fdata-sections)
  endif()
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
  set_property(GLOBAL APPEND PROPERTY GS_LIBRARIES ${name})
endfunction()

# The project's libraries that a target links, directly or through others.
function(gs_linked_libraries target out)
  get_property(ours GLOBAL PROPERTY GS_LIBRARIES)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    get_target_property(deps ${t} LINK_LIBRARIES)
    get_target_property(idep ${t} INTERFACE_LINK_LIBRARIES)
    foreach(d ${deps} ${idep})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(d IN_LIST ours AND NOT d IN_LIST seen)
        list(APPEND seen ${d})
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# For the unreachable-function check: links a program with every object of
# the project's libraries it uses (a static library would bring only the
# objects something asks for, so an unused object would be absent rather
# than dropped), lets the linker drop each section that nothing reachable
# from the program's entry and static initialisers refers to, and writes the
# link map, whose memory map lists what stayed and whose discarded list what
# was dropped.
function(gs_unreachable_program target)
  gs_linked_libraries(${target} libs)
  set(whole)
  foreach(l ${libs})
    list(APPEND whole "$<TARGET_FILE:${l}>")
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${whole}
    "LINKER:--no-whole-archive" "LINKER:--gc-sections"
    "LINKER:-Map=${CMAKE_BINARY_DIR}/unreachable/${target}.map")
  set_property(GLOBAL APPEND PROPERTY GS_PROGRAMS ${target})
endfunction()

# The source and build folders a test program reads, through
# tests/support/test_dirs.hpp (included first in each of its files). Only the
# one small library holds the paths, so no other test object depends on where
# the checkout lies.
function(gs_test_dirs exe)
  if(NOT TARGET gs_test_dirs)
    add_library(gs_test_dirs STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_dirs.cpp)
    gs_target_options(gs_test_dirs)
    target_include_directories(gs_test_dirs PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(gs_test_dirs PRIVATE
      GS_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" GS_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  endif()
  target_link_libraries(${exe} PRIVATE gs_test_dirs)
  target_compile_options(${exe} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/test_dirs.hpp)
endfunction()

# Every .cpp in tests/<lib>/ (with RECURSE, and in its subfolders) goes into
# one test executable per library; each GoogleTest case becomes its own CTest
# test.
#
# GL marks test programs that drive the system's OpenGL driver: under the
# sanitizers their leak check is off, because the software driver keeps
# allocations of its own at exit that no code of ours can free (address and
# undefined-behaviour checks stay on).
#
# The software driver (llvmpipe) draws with as many threads as the machine
# has processors unless LP_NUM_THREADS says otherwise, so a dozen drawing
# tests at once would each start a dozen threads: each GL test gets
# PROCESSORS renderer threads (1 when not given), and CTest counts it for that
# many processors, so `ctest -j $(nproc)` keeps the machine as busy as it has
# processors and no busier. The tests named in HEAVY (their CTest names) get
# HEAVY_PROCESSORS instead.
function(gs_tests lib)
  cmake_parse_arguments(ARG "RECURSE;GL" "DIR;PROCESSORS;HEAVY_PROCESSORS" "HEAVY" ${ARGN})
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
  gs_test_dirs(${exe})
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  if(ARG_GL)
    set(processors 1)
    if(ARG_PROCESSORS)
      set(processors ${ARG_PROCESSORS})
    endif()
    set(env "LP_NUM_THREADS=${processors}")
    if(GS_SANITIZE)
      # No session bus either: without an address the window library's bus
      # client forks a launcher, and a child forked from a threaded sanitized
      # process can hang for good in the sanitizer's allocator.
      list(APPEND env "ASAN_OPTIONS=detect_leaks=0"
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/gs-no-session-bus")
    endif()
    # The discovery passes its PROPERTIES on as a flat list, which would cut
    # a list of variables to its first; this file, read by CTest after the
    # discovered tests' own, sets them on the whole list of them.
    set(props ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
    set(heavy "")
    foreach(t ${ARG_HEAVY})
      string(APPEND heavy " [==[${t}]==]")
    endforeach()
    file(WRITE ${props} "set(gs_plain \${${exe}_TESTS})\n")
    if(heavy)
      # A second ENVIRONMENT would be added to the first, not put in its place.
      string(REPLACE "LP_NUM_THREADS=${processors}" "LP_NUM_THREADS=${ARG_HEAVY_PROCESSORS}" heavy_env "${env}")
      file(APPEND ${props} "set(gs_heavy ${heavy})\n"
        "list(REMOVE_ITEM gs_plain \${gs_heavy})\n"
        "foreach(t IN LISTS gs_heavy)\n"
        "  list(FIND ${exe}_TESTS \"\${t}\" at)\n"
        "  if(NOT at EQUAL -1)\n"
        "    set_tests_properties(\"\${t}\" PROPERTIES PROCESSORS ${ARG_HEAVY_PROCESSORS}\n"
        "      ENVIRONMENT \"${heavy_env}\")\n"
        "  endif()\n"
        "endforeach()\n")
    endif()
    file(APPEND ${props} "if(gs_plain)\n"
      "  set_tests_properties(\${gs_plain} PROPERTIES PROCESSORS ${processors}\n"
      "    ENVIRONMENT \"${env}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
  endif()
endfunction()
