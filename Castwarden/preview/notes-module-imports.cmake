# Writes OUTPUT, the linker options for a program that loads the notes module MODULE: each symbol of
# our own namespaces that the module leaves undefined is required in the program and exported by it.
# Rewritten only when the list changes, so that the program relinks only then.
execute_process(COMMAND ${NM} --dynamic --undefined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot list the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(options "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" symbol "${line}")
    # Itanium names of the Castwarden and CastwardenKit namespaces, their vtables and type infos among them.
    if(symbol MATCHES "(10Castwarden|13CastwardenKit)")
        string(APPEND options "--require-defined=${symbol}\n--export-dynamic-symbol=${symbol}\n")
    endif()
endforeach()
set(previous "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL options)
    file(WRITE ${OUTPUT} "${options}")
endif()
