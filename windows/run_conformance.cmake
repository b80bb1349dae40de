# Runs the conformance program, or compares its output with the native
# build's.
#
#   cmake -DPROGRAM=exe -DMODULE_DIR=dir -DWORK=dir -DOUT=file [-DEMULATOR=wine]
#         -P run_conformance.cmake
#   cmake -DCOMPARE=file -DREFERENCE=file -P run_conformance.cmake
#
# Under an emulator (Wine) the program sees this machine's files through
# drive Z:, so its paths are given as Z:/...
cmake_minimum_required(VERSION 3.25)

if(DEFINED COMPARE)
  if(NOT REFERENCE OR NOT EXISTS "${REFERENCE}")
    message(FATAL_ERROR "no native checksums at '${REFERENCE}': run the native build's "
      "conformance_native test first and configure this build with "
      "-DIPM_NATIVE_CHECKSUMS=<native build>/conformance/checksums.txt")
  endif()
  if(NOT EXISTS "${COMPARE}")
    message(FATAL_ERROR "no checksums at '${COMPARE}': the conformance run did not finish")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${REFERENCE}" "${COMPARE}"
                  RESULT_VARIABLE differ)
  if(differ)
    find_program(DIFF diff)
    if(DIFF)
      execute_process(COMMAND ${DIFF} -u "${REFERENCE}" "${COMPARE}")
    endif()
    message(FATAL_ERROR "the Windows modules' results differ from the native modules'")
  endif()
  file(STRINGS "${COMPARE}" lines)
  list(LENGTH lines count)
  message(STATUS "${count} lines equal in both builds")
  return()
endif()

set(prefix "")
if(EMULATOR)
  set(prefix "Z:")
endif()
file(REMOVE "${OUT}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
# Output goes to a file, not a pipe: Wine leaves service processes behind
# that would hold a pipe open, and the test would wait for them.
set(log "${WORK}/program.log")
execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}" --modules "${prefix}${MODULE_DIR}" --work "${prefix}${WORK}"
          --out "${prefix}${OUT}"
  INPUT_FILE /dev/null OUTPUT_FILE "${log}" ERROR_FILE "${log}"
  RESULT_VARIABLE status)
file(READ "${log}" text)
message("${text}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the conformance program failed (${status})")
endif()
