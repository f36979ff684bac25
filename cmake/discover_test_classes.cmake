# Run after each test executable is linked: asks it for its Qt Test classes and writes one CTest
# test per class, so a class registered in code can never be missing from CTest, or the reverse.
# Inputs: EXECUTABLE, AREA (the test name prefix), OUTPUT (the file CTest includes), TIMEOUT (each
# class's bound in seconds, 300 when not given).
if(NOT TIMEOUT)
  set(TIMEOUT 300)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ${EXECUTABLE} --list-classes
  OUTPUT_VARIABLE classes
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --list-classes failed: ${result}")
endif()
string(REGEX REPLACE "\n$" "" classes "${classes}")
if(classes STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} registers no test class")
endif()
string(REPLACE "\n" ";" classes "${classes}")
set(content "")
foreach(class IN LISTS classes)
  string(APPEND content
    "add_test([=[${AREA}.${class}]=] [==[${EXECUTABLE}]==] [=[${class}]=])\n"
    "set_tests_properties([=[${AREA}.${class}]=] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=]==])\n")
endforeach()
file(WRITE ${OUTPUT}.new "${content}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
