# embed_resources(<target> name=path ...)
# Builds a static library holding each file's bytes (through .incbin, so a changed file only
# reassembles one small object) and a table that support/Resources.cpp looks names up in.
function(embed_resources target)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}.S")
  set(table "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  set(asm_text "    .section .rodata\n")
  set(decls "")
  set(entries "")
  set(index 0)
  set(depends "")
  foreach(pair ${ARGN})
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} name)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${pair}" ${start} -1 path)
    list(APPEND depends "${path}")
    string(APPEND asm_text
      "    .global planemux_res_${index}_begin\n    .global planemux_res_${index}_end\n"
      "    .balign 16\nplanemux_res_${index}_begin:\n    .incbin \"${path}\"\nplanemux_res_${index}_end:\n"
      "    .byte 0\n")
    string(APPEND decls "extern \"C\" const char planemux_res_${index}_begin[];\nextern \"C\" const char planemux_res_${index}_end[];\n")
    string(APPEND entries "    {\"${name}\", {planemux_res_${index}_begin, static_cast<std::size_t>(planemux_res_${index}_end - planemux_res_${index}_begin)}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND asm_text "    .section .note.GNU-stack,\"\",@progbits\n")
  file(GENERATE OUTPUT "${asm}" CONTENT "${asm_text}")
  file(GENERATE OUTPUT "${table}" CONTENT
"#include \"support/ResourceTable.h\"\n${decls}\nnamespace planemux::resources {\nconst std::vector<Entry>& table() {\n  static const std::vector<Entry> entries{\n${entries}  };\n  return entries;\n}\n}  // namespace planemux::resources\n")
  add_library(${target} STATIC "${asm}" "${table}")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${depends}")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
endfunction()
