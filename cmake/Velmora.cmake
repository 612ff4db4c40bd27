# Shared build helpers.

# Warnings for our own code only.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# A GoogleTest main that runs inside a QGuiApplication, and small event-loop helpers
# ("tests/support/event_loop.h").
add_library(velmora_test_qt_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
target_link_libraries(velmora_test_qt_main PUBLIC GTest::gtest Qt6::Gui)
target_include_directories(velmora_test_qt_main PUBLIC ${PROJECT_SOURCE_DIR})

# velmora_gtest(NAME name SOURCES ... LIBS ... [QT_MAIN] [LABELS ...] [ENV ...])
# A GoogleTest executable registered with ctest; every test runs offscreen. QT_MAIN runs the tests
# inside a QGuiApplication (for event loops, channels, QML).
function(velmora_gtest)
  cmake_parse_arguments(T "QT_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;SPLIT_SUITES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT_MAIN)
    set(_main velmora_test_qt_main)
  else()
    set(_main GTest::gtest_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock ${_main})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  velmora_warnings(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # A long program can run as several ctest entries, one per named suite plus one for every
  # other suite, so that ctest runs them side by side; a suite not named still runs.
  set(_runs "${T_NAME}|")
  if(T_SPLIT_SUITES)
    set(_runs "")
    set(_others "")
    foreach(_suite IN LISTS T_SPLIT_SUITES)
      list(APPEND _runs "${T_NAME}.${_suite}|--gtest_filter=${_suite}.*")
      string(APPEND _others ":${_suite}.*")
    endforeach()
    string(SUBSTRING "${_others}" 1 -1 _others)
    list(APPEND _runs "${T_NAME}.others|--gtest_filter=-${_others}")
  endif()
  foreach(_run IN LISTS _runs)
    string(REPLACE "|" ";" _parts "${_run}")
    list(GET _parts 0 _test)
    list(GET _parts 1 _args)
    add_test(NAME ${_test} COMMAND ${T_NAME} ${_args})
    set_tests_properties(${_test} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      LABELS "${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;VELMORA_TEST_RUN=1;${T_ENV}")
  endforeach()
endfunction()

# velmora_quick_test(NAME name SOURCES ... QML_DIR dir LIBS ...)
# A Qt Quick Test runner over the tests in QML_DIR, registered with ctest and run offscreen. The
# runner's main names the shared setup (tests/support/quick_test_setup.h) or one made from it.
function(velmora_quick_test)
  cmake_parse_arguments(T "" "NAME;QML_DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} velmora_quick_test_setup Qt6::QuickTest
    Qt6::Quick Qt6::QuickControls2)
  target_compile_definitions(${T_NAME} PRIVATE
    QUICK_TEST_SOURCE_DIR="${T_QML_DIR}"
    VELMORA_TEST_ASSETS_DIR="${VELMORA_DATA_DIR}/assets")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  velmora_warnings(${T_NAME})
  add_dependencies(${T_NAME} velmora_assets)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;VELMORA_TEST_RUN=1")
endfunction()
