# Compiles one-line sources against the include path a library gives its
# users (its own root and those of the libraries it links), to show that a
# header of a layer above is not found there: an include in the wrong
# direction fails to compile. Each row is <library> <header> <compiles|fails>;
# the rows that compile show that the probe itself is sound.
set(_layer_cases
  qe_scene    scene/mesh.h              compiles
  qe_scene    app/shell.h               fails
  qe_scene    render/gl_state.h         fails
  qe_texture  texture/texture.h         compiles
  qe_texture  level/scene_state.h       fails
  qe_level    texture/texture_file.h    compiles
  qe_level    render/scene_pass.h       fails
  qe_export   level/scene_state.h       compiles
  qe_export   render/texture_gl.h       fails
  qe_render   app/shell.h               fails
  qe_demo     level/block_file.h        compiles
  qe_demo     app/shell.h               fails
  qe_app_tool app/tool_check.h          compiles
  qe_app_tool terrain/terrain.h         fails)
set(_layer_args)
set(_i 0)
list(LENGTH _layer_cases _n)
while(_i LESS _n)
  math(EXPR _h "${_i} + 1")
  math(EXPR _e "${_i} + 2")
  list(GET _layer_cases ${_i} _lib)
  list(GET _layer_cases ${_h} _header)
  list(GET _layer_cases ${_e} _expect)
  list(APPEND _layer_args
    "-DCASE_${_i}=${_header}|${_expect}|$<JOIN:$<TARGET_PROPERTY:${_lib},INTERFACE_INCLUDE_DIRECTORIES>,|>")
  math(EXPR _i "${_i} + 3")
endwhile()
add_test(NAME include_layers
  COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DCOUNT=${_n}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/include_layers ${_layer_args}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/include_layers_run.cmake)
set_tests_properties(include_layers PROPERTIES LABELS tools TIMEOUT 120)
