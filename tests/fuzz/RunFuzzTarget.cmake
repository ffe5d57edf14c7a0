# Runs one fuzz target: every input of its corpus in the repository first (the
# seeds and each input that once crashed or misread), then new inputs for
# SECONDS. New inputs and a failing one go to WORK, never into the repository.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/found)
set(options -max_total_time=${SECONDS} -timeout=20 -print_final_stats=1 -artifact_prefix=${WORK}/ ${OPTIONS})
if(DICTIONARY)
  list(APPEND options -dict=${DICTIONARY})
endif()
execute_process(COMMAND ${FUZZER} ${options} ${WORK}/found ${CORPUS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB failing ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "${FUZZER} failed (${result}). Input: ${failing}\n"
                      "Mend the reader, then keep the input in ${CORPUS} as a regression case.")
endif()
