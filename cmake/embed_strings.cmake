# cmake -DINPUT=<KEY = TEXT file> -DOUTPUT=<source> -DSYMBOL=<name> -P embed_strings.cmake
#
# Turns a string table (host/resources/strings_en.txt) into a C++ source that
# defines `extern const char SYMBOL[]`, the file's bytes and a final zero.
# Refuses a line that is not KEY = TEXT (KEY starting with "@", no blank in
# it, a text after " = "), and a key given twice, naming the line: a mistake
# in the table stops the build instead of showing a raw key at run time.
cmake_minimum_required(VERSION 3.25)

# Lines as list items: the texts' own semicolons stand in for a moment.
file(READ ${INPUT} text)
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(keys "")
set(number 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^(@[^ \t=]+) = ([^ \t].*)$")
    string(REPLACE "<semicolon>" ";" line "${line}")
    message(FATAL_ERROR "${INPUT}:${number}: expected KEY = TEXT, got: ${line}")
  endif()
  set(key ${CMAKE_MATCH_1})
  if(key IN_LIST keys)
    message(FATAL_ERROR "${INPUT}:${number}: ${key} is given twice")
  endif()
  list(APPEND keys ${key})
endforeach()

file(READ ${INPUT} bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
# One line of the source for each line of the table.
string(REPLACE "'\\x0a'," "'\\x0a',\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
  "// Made from ${INPUT} by cmake/embed_strings.cmake; edit that file instead.\n"
  "extern const char ${SYMBOL}[];\n"
  "const char ${SYMBOL}[] = {\n  ${bytes}'\\0'};\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
