# Runs the content generator twice and checks that both runs write the same bytes
# as the build embedded: the output depends on nothing but the generator. With
# EMULATOR, the generator is the one built for the target of a cross build and runs
# under the emulator. RUNS=a runs it once.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")
if(NOT DEFINED RUNS)
  set(RUNS a b)
endif()
foreach(run IN LISTS RUNS)
  execute_process(COMMAND ${EMULATOR} "${GENERATOR}" "${run}.bin" "${run}.txt"
                  WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "generator run ${run} failed: ${rc}")
  endif()
endforeach()
if("b" IN_LIST RUNS)
  foreach(ext bin txt)
    file(SHA256 "${WORK_DIR}/a.${ext}" h1)
    file(SHA256 "${WORK_DIR}/b.${ext}" h2)
    if(NOT h1 STREQUAL h2)
      message(FATAL_ERROR "two runs wrote different a.${ext} and b.${ext}")
    endif()
  endforeach()
endif()
file(SHA256 "${WORK_DIR}/a.bin" run_hash)
file(SHA256 "${EMBEDDED}" embedded_hash)
if(NOT run_hash STREQUAL embedded_hash)
  message(FATAL_ERROR "the generator's output differs from the embedded data block")
endif()
file(SHA256 "${WORK_DIR}/a.txt" run_layout)
file(SHA256 "${EMBEDDED_LAYOUT}" embedded_layout)
if(NOT run_layout STREQUAL embedded_layout)
  message(FATAL_ERROR "the generator's layout description differs from the embedded one")
endif()
# The same bytes on every machine: the hash recorded with the sources.
file(STRINGS "${RECORDED}" recorded LIMIT_COUNT 1)
if(NOT run_hash STREQUAL recorded)
  message(FATAL_ERROR "the data block's SHA-256 is ${run_hash}, the sources record ${recorded}; "
                      "after an intended change of the content, write the new hash to ${RECORDED}")
endif()
