# Makes ipmhost's manual page from its own help: the program's help and
# every command's. With help2man (HELP2MAN set) the page is help2man's, the
# commands' help added as a section; without it, a plain page of the same
# texts, so that an install always has one.
#   cmake -DPROGRAM=<ipmhost> -DOUTPUT=<ipmhost.1> -DVERSION=<x.y.z> [-DHELP2MAN=<help2man>] -P ipmhost_man_page.cmake
cmake_minimum_required(VERSION 3.25)

set(commands list info apply contact-sheet variations)

function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text shown as it stands: backslashes escaped, and no line read as a
# request.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(command_section "")
foreach(command IN LISTS commands)
  help_of(text help ${command})
  as_roff(text "${text}")
  string(APPEND command_section ".SS \"ipmhost ${command}\"\n.nf\n${text}.fi\n")
endforeach()
set(files_section ".TP\n.I <prefix>/lib/oru-vivetone/modules/\nThe filter modules; then the folders of\n.B IPM_MODULE_PATH\n(separated by colons) and those given with\n.BR --modules .\n")
set(name "apply Oru Vivetone filter modules to pictures")

if(HELP2MAN)
  get_filename_component(folder "${OUTPUT}" DIRECTORY)
  set(include "${folder}/ipmhost.h2m")
  file(WRITE "${include}" "[COMMANDS]\n${command_section}\n[FILES]\n${files_section}\n")
  execute_process(COMMAND ${HELP2MAN} --no-info --section=1 "--name=${name}" "--include=${include}"
                          "--output=${OUTPUT}" ${PROGRAM}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed (${status})")
  endif()
else()
  help_of(main --help)
  as_roff(main "${main}")
  file(WRITE "${OUTPUT}"
       ".TH IPMHOST 1 \"\" \"ipmhost ${VERSION}\" \"User Commands\"\n"
       ".SH NAME\nipmhost \\- ${name}\n"
       ".SH DESCRIPTION\n.nf\n${main}.fi\n"
       ".SH COMMANDS\n${command_section}"
       ".SH FILES\n${files_section}")
endif()
