# One helper per kind of target.

# quessabrin_add_test(<name> SOURCES … LIBS … LABELS core|models|ui|integration
#                     [THREADED <gtest filter pattern>… THREADED_SOURCES <file>…])
# Tests run with TZ=UTC and a fixed locale so nothing depends on the machine.
# The first of SOURCES holds main().
#
# THREADED names the tests that run code on several threads, as --gtest_filter
# patterns ("Suite.*", "*/Suite.*"); they carry the extra label "tsan", which
# the ThreadSanitizer build runs. gtest_discover_tests registers the tests only
# when ctest reads the build tree, so their labels cannot be set by name here,
# and its PROPERTIES keyword flattens list values ("core;tsan" would become the
# label "core" and a stray "tsan"; an ENVIRONMENT list keeps only its first
# entry). So the executable is discovered twice with complementary filters
# (everything but the patterns, then the patterns), each into a test list, and
# a small script that ctest includes after the discovered tests sets the labels
# and the environment of each list. Every test is registered exactly once,
# under its own name, and a new test of a listed suite is labelled by itself.
#
# THREADED_SOURCES are the files that hold those tests. The ThreadSanitizer build runs
# nothing else, so there the executable is main() and these files only: most of the test
# code is never compiled a third time.
#
# Test code is compiled at -O1 in the optimised build types: the code under test keeps its
# build's optimisation, and the test files, most of them GoogleTest macros and tables,
# compile in a half to two thirds of the time.
function(quessabrin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;THREADED;THREADED_SOURCES" ${ARGN})
  if(QUESSABRIN_TSAN AND ARG_THREADED_SOURCES)
    list(GET ARG_SOURCES 0 main)
    set(ARG_SOURCES ${main} ${ARG_THREADED_SOURCES})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
  target_compile_definitions(${name} PRIVATE
    QUESSABRIN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")

  set(discovery DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES)
  set(lists ${name}_SINGLE_THREADED)
  if(ARG_THREADED)
    list(JOIN ARG_THREADED ":" threaded)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${threaded}" TEST_LIST ${name}_SINGLE_THREADED)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${threaded}" TEST_LIST ${name}_THREADED)
    list(APPEND lists ${name}_THREADED)
  else()
    gtest_discover_tests(${name} ${discovery} TEST_LIST ${name}_SINGLE_THREADED)
  endif()

  set(environment "TZ=UTC;LC_ALL=C.UTF-8;LANG=C.UTF-8;QT_QPA_PLATFORM=offscreen")
  set(script "# Written by quessabrin_add_test: labels and environment of the tests of ${name}.\n")
  foreach(list IN LISTS lists)
    set(labels ${ARG_LABELS})
    if(list STREQUAL "${name}_THREADED")
      list(APPEND labels tsan)
    endif()
    string(APPEND script
      "if(${list})\n"
      "  set_tests_properties(\${${list}} PROPERTIES\n"
      "    LABELS [==[${labels}]==] ENVIRONMENT [==[${environment}]==])\n"
      "endif()\n")
  endforeach()
  set(script_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script_file}" "${script}")
  # After the include files that gtest_discover_tests appended above.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script_file}")
endfunction()

# quessabrin_add_bench(<name> SOURCES … LIBS …)
function(quessabrin_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quessabrin_allocator benchmark::benchmark)
endfunction()

# quessabrin_precompile(<target> <header>…): the target's files share one precompiled header
# of these headers when QUESSABRIN_PCH is on. Only headers from outside the project belong
# here, so that a change to a project header rebuilds only the files that include it. Every
# file still includes what it uses: a build with QUESSABRIN_PCH off must compile.
function(quessabrin_precompile target)
  if(QUESSABRIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# quessabrin_unity(<target>): the target's files compile in batches of eight when
# QUESSABRIN_UNITY is on.
function(quessabrin_unity target)
  if(QUESSABRIN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()
