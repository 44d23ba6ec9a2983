# Warning set for Pelorus's own targets; errors unless PELORUS_WERROR is off.
function(pelorus_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wformat=2 -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wshadow -Wcast-qual -Wnull-dereference)
  if(PELORUS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
