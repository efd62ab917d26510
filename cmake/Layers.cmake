# One static library per layer of src/, linked in the one direction the layers allow.
#
# A layer's sources see only the layers below it and itself: each layer compiles against a
# directory of its own in the build tree that links to exactly those layers' folders, so an
# include of a higher layer is not found and fails the build. Every header of a layer is also
# compiled on its own in its layer, so that a header's includes are held to the same rule.
#
# planemux_layer(<layer> [SEES <layer>...] [LIBRARIES <library>...]): the layer's library is
# planemux_<layer>; it sees and links every layer defined before it, or with SEES only the layers
# named there (a layer beneath that it must not lean on stays out of its view). Files added under
# src/<layer>/ are picked up at the next build, in subfolders too.
set(PLANEMUX_LAYER_TARGETS "")
set(PLANEMUX_LAYERS_BELOW "")

function(planemux_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SEES;LIBRARIES")
  set(view "${CMAKE_BINARY_DIR}/layers/${layer}")
  if(arg_SEES)
    foreach(seen ${arg_SEES})
      if(NOT seen IN_LIST PLANEMUX_LAYERS_BELOW)
        message(FATAL_ERROR "Layer ${layer} cannot see ${seen}: not a layer defined before it")
      endif()
    endforeach()
    set(below ${arg_SEES})
  else()
    set(below ${PLANEMUX_LAYERS_BELOW})
  endif()
  set(visible ${below} ${layer})
  file(MAKE_DIRECTORY "${view}")
  # A layer that an older configuration let this one see must not linger in the view.
  file(GLOB stale_links LIST_DIRECTORIES true "${view}/*")
  if(stale_links)
    file(REMOVE ${stale_links})
  endif()
  foreach(seen ${visible})
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${seen}" "${view}/${seen}" SYMBOLIC)
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${layer}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/src/${layer}/*.h")
  set(header_checks "")
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER "${header}" check_name)
    set(check "${CMAKE_BINARY_DIR}/layers/header-checks/${check_name}.cpp")
    file(CONFIGURE OUTPUT "${check}" CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND header_checks "${check}")
  endforeach()

  set(target planemux_${layer})
  add_library(${target} STATIC ${sources} ${header_checks})
  # Sources find the visible layers through the view only: never through src/ itself.
  target_include_directories(${target} PRIVATE "${view}")
  foreach(seen ${below})
    target_link_libraries(${target} PUBLIC planemux_${seen})
  endforeach()
  if(arg_LIBRARIES)
    target_link_libraries(${target} PUBLIC ${arg_LIBRARIES})
  endif()

  list(APPEND PLANEMUX_LAYER_TARGETS ${target})
  set(PLANEMUX_LAYER_TARGETS "${PLANEMUX_LAYER_TARGETS}" PARENT_SCOPE)
  list(APPEND PLANEMUX_LAYERS_BELOW ${layer})
  set(PLANEMUX_LAYERS_BELOW "${PLANEMUX_LAYERS_BELOW}" PARENT_SCOPE)
endfunction()
