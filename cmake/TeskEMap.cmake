# Shared helpers for the subsystem folders.

set(TESKEMAP_ARTIFACTS_DIR "${CMAKE_BINARY_DIR}/test-artifacts")
set(TESKEMAP_TEST_DATA_DIR "${CMAKE_SOURCE_DIR}/tests/data")

# teskemap_add_test(<name> SOURCES ... LIBS ... [TIMEOUT seconds] [LABELS ...])
# One GoogleTest executable, registered as one ctest entry. Tests run on Qt's offscreen
# platform and find their fixtures and artifact folder through the environment.
function(teskemap_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PLATFORM" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # PLATFORM: the Qt platform plugin and its options, for a test that needs a screen of its own.
  if(NOT T_PLATFORM)
    set(T_PLATFORM offscreen)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TESKEMAP_TEST_DATA_DIR="${TESKEMAP_TEST_DATA_DIR}"
    TESKEMAP_ARTIFACTS_DIR="${TESKEMAP_ARTIFACTS_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env
    "QT_QPA_PLATFORM=${T_PLATFORM}"
    "TESKEMAP_ARTIFACTS=${TESKEMAP_ARTIFACTS_DIR}"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    # die_after_fork=0: tests start dvrsim through QProcess, whose child only execs.
    "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/tsan.supp:halt_on_error=1:second_deadlock_stack=1:history_size=4:die_after_fork=0")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
