# tarvo_embed_resources(<target> <TYPE> <name> <file> [<TYPE> <name> <file> ...])
# TYPE is BITMAP, ICON or RCDATA. Compiles the files into a generated source
# of <target> that registers them with gui::RegisterResource at start-up.
set(TARVO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake CACHE INTERNAL "")

function(tarvo_embed_resources target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR rem "${n} % 3")
  if(n EQUAL 0 OR NOT rem EQUAL 0)
    message(FATAL_ERROR "tarvo_embed_resources: expected TYPE NAME FILE triples")
  endif()
  set(entries_text "")
  set(deps "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET args ${i} type)
    list(GET args ${j} name)
    list(GET args ${k} file)
    if(NOT type MATCHES "^(BITMAP|ICON|RCDATA)$")
      message(FATAL_ERROR "tarvo_embed_resources: unknown resource type ${type}")
    endif()
    get_filename_component(file "${file}" ABSOLUTE)
    string(APPEND entries_text "${type}|${name}|${file}<>")
    list(APPEND deps "${file}")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DENTRIES=${entries_text}" "-DOUT=${out}" -P ${TARVO_EMBED_SCRIPT}
    DEPENDS ${deps} ${TARVO_EMBED_SCRIPT}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
