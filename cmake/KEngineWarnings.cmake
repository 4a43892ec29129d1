# kengine_set_warnings(target): the project's warning set, errors on request.
# C casts are warned about so that the code keeps one cast style.
function(kengine_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
  if(KENGINE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
