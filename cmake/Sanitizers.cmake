# PELORUS_SANITIZE=address,undefined builds everything with those sanitizers.
set(PELORUS_SANITIZE "" CACHE STRING "Comma-separated sanitizers (address, undefined)")
if(PELORUS_SANITIZE)
  add_compile_options(-fsanitize=${PELORUS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${PELORUS_SANITIZE})
endif()
