# Adds a folder when it has a CMakeLists.txt, so areas can land one at a time.
function(ombrix_add_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()
