find_package(GTest REQUIRED)

# ombrix_add_script_test(NAME COMMAND cmd args... [LOCKS lock ...] [LABELS l ...])
# Registers a command with CTest: a test executable, or a script that is a test of its own.
# Labels: unit (the default), ui (widgets on the offscreen platform), integration (real
# processes: the devnet, the daemon), acceptance (the whole application), crash.
function(ombrix_add_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LOCKS;LABELS" ${ARGN})
  # Daemons of other clones share the machine: their daemon tests wait too.
  set(_machine_lock)
  if("operator_daemon" IN_LIST T_LOCKS)
    set(_machine_lock ${CMAKE_SOURCE_DIR}/tests/with-daemon-lock)
  endif()
  add_test(NAME ${name} COMMAND ${_machine_lock} ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
endfunction()

# ombrix_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [LOCKS lock ...] [LABELS l ...] [WRAPPER cmd ...])
# One executable per area; CTest runs it as one test. Every test gets ombrix_testmain
# (a main() with a QApplication); core fakes come from ombrix_testsupport via LIBS. WRAPPER runs it through a
# launcher (for example the Secret Service session script).
function(ombrix_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LOCKS;LABELS;WRAPPER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ombrix_testmain GTest::gtest GTest::gmock ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  ombrix_add_script_test(${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>
                         LOCKS ${T_LOCKS} LABELS ${T_LABELS})
endfunction()
