# One static library per subsystem folder. Sources are picked up by glob so a
# new file needs no CMake edit; the dependency list stays explicit.
#
# Built-in modules and stored parameter types register themselves from static
# initialisers, so every subsystem library is linked whole-archive into the
# program and the tests (wb_link_whole): nothing is dropped by the linker.

set_property(GLOBAL PROPERTY WB_SUBSYSTEMS "")

function(wb_add_subsystem name)
  cmake_parse_arguments(ARG "EXCLUDE_MAIN" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${name}/*.cpp" "${PROJECT_SOURCE_DIR}/${name}/*.c")
  if(ARG_EXCLUDE_MAIN)
    list(FILTER srcs EXCLUDE REGEX "/${name}/main\\.cpp$")
  endif()
  # Sources built into a target of their own (EXCLUDE: paths below the folder).
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs "${PROJECT_SOURCE_DIR}/${name}/${excluded}")
  endforeach()
  set(target wb_${name})
  set(subsystem_deps "")
  set(external_deps "")
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET wb_${dep})
      list(APPEND subsystem_deps ${dep})
    else()
      list(APPEND external_deps ${dep})
    endif()
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    if(WB_UNITY AND NOT name IN_LIST wb_unity_excluded)
      # The test command's builds batch a folder's sources: most of their time is the headers.
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    foreach(dep IN LISTS subsystem_deps)
      target_link_libraries(${target} PUBLIC $<IF:$<STREQUAL:$<TARGET_PROPERTY:wb_${dep},TYPE>,STATIC_LIBRARY>,$<LINK_LIBRARY:WHOLE_ARCHIVE,wb_${dep}>,wb_${dep}>)
    endforeach()
    target_link_libraries(${target} PUBLIC ${external_deps})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    foreach(dep IN LISTS subsystem_deps)
      target_link_libraries(${target} INTERFACE $<IF:$<STREQUAL:$<TARGET_PROPERTY:wb_${dep},TYPE>,STATIC_LIBRARY>,$<LINK_LIBRARY:WHOLE_ARCHIVE,wb_${dep}>,wb_${dep}>)
    endforeach()
    target_link_libraries(${target} INTERFACE ${external_deps})
  endif()
  set_property(GLOBAL PROPERTY WB_DEPS_${name} ${subsystem_deps})
  set_property(GLOBAL APPEND PROPERTY WB_SUBSYSTEMS ${name})
endfunction()

# Links a subsystem (and so, transitively, everything it depends on) whole-archive.
function(wb_link_whole target name)
  target_link_libraries(${target} PRIVATE
    $<IF:$<STREQUAL:$<TARGET_PROPERTY:wb_${name},TYPE>,STATIC_LIBRARY>,$<LINK_LIBRARY:WHOLE_ARCHIVE,wb_${name}>,wb_${name}>)
endfunction()

# TRUE in `result` when subsystem `name` is `wanted` or depends on it through its DEPS.
function(wb_subsystem_uses result name wanted)
  if(name STREQUAL wanted)
    set(${result} TRUE PARENT_SCOPE)
    return()
  endif()
  get_property(deps GLOBAL PROPERTY WB_DEPS_${name})
  foreach(dep IN LISTS deps)
    wb_subsystem_uses(found ${dep} ${wanted})
    if(found)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()
