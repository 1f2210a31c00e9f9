# The layers the build enforces, checked from outside: for each case, the preprocessor is run over a
# one-line source that includes a header, with the include folders the library's own sources get, and
# the header must be found or must be missing as the case says. Then every quoted include of the
# libraries' sources must be written from the project's root, since one looked up beside its file
# (a bare name, or one climbing with "..") would pass by the include roots.
#
# Run with cmake -P by the script tests/CMakeLists.txt generates, which sets COMPILER, COMPILER_FLAGS,
# IMPLICIT_INCLUDE_DIRS, WORK_DIR and SOURCE_DIR and calls the functions below.
cmake_minimum_required(VERSION 3.25)

set(layer_failures "")
set(layer_case_count 0)

# layer_case(<library> <header> found|missing <include folders>)
function(layer_case library header expected include_folders)
    math(EXPR number "${layer_case_count} + 1")
    set(layer_case_count ${number} PARENT_SCOPE)
    set(probe ${WORK_DIR}/probe-${number}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    set(arguments ${COMPILER_FLAGS} -E -o /dev/null)
    list(REMOVE_DUPLICATES include_folders)
    foreach(folder IN LISTS include_folders)
        # The compiler's own folders stay where it puts them, after ours, as in the build.
        if(NOT folder IN_LIST IMPLICIT_INCLUDE_DIRS)
            list(APPEND arguments -I${folder})
        endif()
    endforeach()
    execute_process(COMMAND ${COMPILER} ${arguments} ${probe}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # GCC's and clang's words for an include not found, naming the header itself, not one it includes.
    string(FIND "${output}" "${header}: No such file or directory" gcc_missing)
    string(FIND "${output}" "'${header}' file not found" clang_missing)
    if(result EQUAL 0)
        set(outcome found)
    elseif(gcc_missing GREATER_EQUAL 0 OR clang_missing GREATER_EQUAL 0)
        set(outcome missing)
    else()
        set(outcome "not preprocessed:\n${output}")
    endif()
    if(NOT outcome STREQUAL expected)
        set(layer_failures "${layer_failures}${library} including ${header}: expected ${expected}, ${outcome}\n"
            PARENT_SCOPE)
    endif()
endfunction()

# layer_includes_written_from_root(<folder>...): folders of the source tree, from its root.
function(layer_includes_written_from_root)
    set(found "")
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
        foreach(source IN LISTS sources)
            file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
                # moc's output for the source itself, found in the library's generated folder.
                if(included MATCHES "^[^/]+[.]moc$")
                    continue()
                endif()
                if(NOT included MATCHES "/" OR included MATCHES "(^|/)[.][.]?/")
                    file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
                    string(APPEND found "${name}: #include \"${included}\"\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(found)
        set(layer_failures "${layer_failures}Includes not written from the project's root:\n${found}" PARENT_SCOPE)
    endif()
endfunction()

function(layer_report)
    if(layer_failures)
        message(FATAL_ERROR "${layer_failures}")
    endif()
    message(STATUS "${layer_case_count} include cases as the layers say; every include written from the root")
endfunction()
