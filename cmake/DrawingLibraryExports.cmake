# cmake -DNM=<nm> -DLIBRARY=<drawing library> -DOUTPUT=<list> -P DrawingLibraryExports.cmake
#
# Writes the linker's dynamic list of every symbol the drawing library leaves
# undefined: the program exports those of them it defines (the shared helpers
# of core, moduledb and the older drawing interface) and nothing else. Names
# the program does not define (the C library's, Cairo's) are ignored by the
# linker. The file is rewritten only when the list changes.
execute_process(
  COMMAND "${NM}" -D --undefined-only --format=posix "${LIBRARY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the undefined symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(text "{\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^ @]+" name "${line}")
  if(name)
    string(APPEND text "  ${name};\n")
  endif()
endforeach()
string(APPEND text "};\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
