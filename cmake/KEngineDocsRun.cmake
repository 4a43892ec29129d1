# Runs Doxygen for the `docs` target (cmake -DDOXYGEN=... -DDOXYFILE=... -P);
# on a warning it says what to do about it after Doxygen's own messages.
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR
    "The HTML reference failed (above: file, line, what). Every public declaration of the "
    "installed headers needs a Doxygen comment (/// before it, or ///< after it), and "
    "\\param names must match the parameters, all of a function's or none.")
endif()
