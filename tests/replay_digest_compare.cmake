# Runs the replay digest tool for one level twice, in two processes, and checks that
# both print the same lines. With REFERENCE, the second run is that program instead
# (the build machine's own build of the tool, in a cross build): the target's runs
# must print what the build machine's print. EMULATOR runs TOOL (under wine, say).
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${EMULATOR} "${TOOL}" ${LEVEL}
                OUTPUT_VARIABLE first RESULT_VARIABLE rc1)
if(DEFINED REFERENCE)
  execute_process(COMMAND "${REFERENCE}" ${LEVEL} OUTPUT_VARIABLE second RESULT_VARIABLE rc2)
else()
  execute_process(COMMAND ${EMULATOR} "${TOOL}" ${LEVEL} OUTPUT_VARIABLE second RESULT_VARIABLE rc2)
endif()
# Line ends differ between the platforms' consoles.
string(REPLACE "\r" "" first "${first}")
string(REPLACE "\r" "" second "${second}")
file(WRITE "${WORK_DIR}/first.txt" "${first}")
file(WRITE "${WORK_DIR}/second.txt" "${second}")
message("${first}")
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "a run failed (${rc1}, ${rc2}):\n${second}")
endif()
if(first STREQUAL "")
  message(FATAL_ERROR "the tool printed nothing")
endif()
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the two runs differ; see ${WORK_DIR}/first.txt and second.txt:\n${second}")
endif()
