# Shared build helpers.

# Warnings for our own code only.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Adds a subfolder when it exists, so that folders can land one at a time.
macro(velmora_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# A GoogleTest main that runs inside a QGuiApplication, and small event-loop helpers
# ("tests/support/event_loop.h").
add_library(velmora_test_qt_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cpp)
target_link_libraries(velmora_test_qt_main PUBLIC GTest::gtest Qt6::Gui)
target_include_directories(velmora_test_qt_main PUBLIC ${PROJECT_SOURCE_DIR})

# velmora_gtest(NAME name SOURCES ... LIBS ... [QT_MAIN] [LABELS ...] [ENV ...])
# A GoogleTest executable registered with ctest; every test runs offscreen. QT_MAIN runs the tests
# inside a QGuiApplication (for event loops, channels, QML).
function(velmora_gtest)
  cmake_parse_arguments(T "QT_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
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
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;VELMORA_TEST_RUN=1;${T_ENV}")
endfunction()
