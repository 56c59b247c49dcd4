include(GoogleTest)

# Tests find repository files from its root, in the top-level tree and in the
# engine tree (whose own source folder is engine/).
get_filename_component(_hx_repo_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# hx_add_test(<name> LABELS <unit|integration|root>... SOURCES <files>... [LIBS <targets>...]
#             [TEST_PREFIX <prefix>] [PROPERTIES <ctest properties>...])
# One test binary per module, its tests registered one by one with CTest
# (their names start with TEST_PREFIX when one is given).
function(hx_add_test name)
  cmake_parse_arguments(T "" "TEST_PREFIX" "LABELS;SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "hx_add_test(${name}): give LABELS unit, integration or root")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    HX_SOURCE_DIR="${_hx_repo_dir}"
    HX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  hx_set_warnings(${name})
  set(T_PROPERTIES_ARG)
  if(T_PROPERTIES)
    set(T_PROPERTIES_ARG PROPERTIES ${T_PROPERTIES})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${HX_TEST_PREFIX}${T_TEST_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${T_PROPERTIES_ARG})
  # Labels are set after discovery: a list value does not survive the discovery script's
  # PROPERTIES, which would turn "unit;root" into a label and a bogus property.
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_script}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# hx_add_bench(<name> SOURCES <files>... [LIBS <targets>...])
function(hx_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  hx_set_warnings(${name})
  add_dependencies(bench ${name})
endfunction()

# hx_add_qml_test(<name> LABELS <unit|integration|root>... SOURCES <files>... [LIBS <targets>...]
#                 [QML_DIR <folder of tst_*.qml>] [PROPERTIES <ctest properties>...])
# A Qt Quick Test binary: its cases are QML TestCases, not GoogleTest ones, so the binary is
# registered whole, with the labels, and runs on the offscreen platform.
function(hx_add_qml_test name)
  cmake_parse_arguments(T "" "QML_DIR" "LABELS;SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "hx_add_qml_test(${name}): give LABELS unit, integration or root")
  endif()
  if(NOT T_QML_DIR)
    set(T_QML_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  find_package(Qt5 5.15 REQUIRED COMPONENTS QuickTest)
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::QuickTest)
  target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${T_QML_DIR}")
  hx_set_warnings(${name})
  add_test(NAME "${HX_TEST_PREFIX}${name}" COMMAND ${name} -input ${T_QML_DIR})
  set_tests_properties("${HX_TEST_PREFIX}${name}" PROPERTIES
    LABELS "${T_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${T_PROPERTIES})
endfunction()
