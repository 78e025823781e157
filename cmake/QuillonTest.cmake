# quillon_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [LABELS <labels...>] [TIMEOUT <s>])
# One Qt Test executable per call, run by CTest without a display. Every test fails on a warning
# it does not expect (tests/common/quillontestmain.h, included before the test's own code).
set(QUILLON_TEST_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/common/quillontestmain.h)

function(quillon_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_options(${T_NAME} PRIVATE -include ${QUILLON_TEST_MAIN})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FATAL_WARNINGS=0;XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()
