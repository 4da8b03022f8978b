# A shared library that a program loads at run time and calls through one exported entry: only
# what is marked for export is visible, and the static libraries linked into it stay private to
# it, so they never bind to the host's own copies.
function(ombrix_loaded_library target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  # clang's sanitizer runtimes live in the executable that loads the library.
  if(NOT (OMBRIX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION lib)
endfunction()
