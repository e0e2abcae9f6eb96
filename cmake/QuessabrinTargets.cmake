# One helper per kind of target.

# quessabrin_add_test(<name> SOURCES … LIBS … LABELS core|models|ui|integration)
# Tests run with TZ=UTC and a fixed locale so nothing depends on the machine.
function(quessabrin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QUESSABRIN_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES LABELS "${ARG_LABELS}"
               ENVIRONMENT "TZ=UTC;LC_ALL=C.UTF-8;LANG=C.UTF-8;QT_QPA_PLATFORM=offscreen")
endfunction()

# quessabrin_add_bench(<name> SOURCES … LIBS …)
function(quessabrin_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quessabrin_allocator benchmark::benchmark)
endfunction()
