# quillon_add_window_module(<name> <sources...> LIBS <libs...>): a program's window as a module
# <name>.so beside the program, loaded by WindowModule only for the window mode. The static
# libraries in it stay its own (their symbols are not exported), so that nothing in it binds to
# the program's copy of the core; only the entry function, marked Q_DECL_EXPORT, is exported.
function(quillon_add_window_module name)
  cmake_parse_arguments(M "" "" "LIBS" ${ARGN})
  add_library(${name} MODULE ${M_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT QUILLON_SANITIZE)
    # Every symbol resolved at link time (the sanitizers' runtime is only in the program).
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
endfunction()
