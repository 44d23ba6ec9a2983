# Warning set for Pelorus's own targets; errors unless PELORUS_WERROR is off.
function(pelorus_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wformat=2 -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
    -Wshadow -Wcast-qual -Wnull-dereference)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports -Wrestrict inside libstdc++'s inlined std::string copies at -O3
    # on code without any overlap (GCC bug 105651, fixed in GCC 13).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(PELORUS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
