# The program's own "DATA" resources: every file under a folder (names that
# begin with "." excepted) compiled into a table of named byte blobs that
# registers itself before main (moduledb/EmbeddedResources.h). A blob's name
# is its path below the folder, with "/" between folders.
#
#   wb_embed_resources(<target> <folder>)
#
# Run with -P, the same file writes the generated source:
#   cmake -DFOLDER=<folder> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedResources.cmake

function(wb_embed_resources target folder)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  list(FILTER files EXCLUDE REGEX "/\\.[^/]*$")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DFOLDER=${folder} -DOUTPUT=${output} -DSYMBOL=${target}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED OUTPUT)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FOLDER}" "${FOLDER}/*")
  list(FILTER files EXCLUDE REGEX "(^|/)\\.[^/]*$")
  list(SORT files)
  string(MAKE_C_IDENTIFIER "${SYMBOL}" symbol)
  set(text "// Generated from ${FOLDER}; do not edit.\n#include \"moduledb/EmbeddedResources.h\"\n\nnamespace\n{\n")
  set(entries "")
  set(index 0)
  foreach(name IN LISTS files)
    file(READ "${FOLDER}/${name}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
    # An empty file still needs an array of one byte; its size stays 0.
    if(size EQUAL 0)
      set(bytes "0")
    endif()
    string(APPEND text "const unsigned char blob${index}[] = {\n${bytes}};\n")
    string(APPEND entries "    {\"${name}\", blob${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    string(APPEND text "const EmbeddedResource* const table = nullptr;\n")
  else()
    string(APPEND text "const EmbeddedResource table[] = {\n${entries}};\n")
  endif()
  string(APPEND text "const bool registered_${symbol} = registerEmbeddedResources(table, ${index});\n} // namespace\n")
  file(WRITE "${OUTPUT}.tmp" "${text}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
endif()
