# Reads mex_functions.txt, the one list of the MEX functions and their sources,
# with the toolbox's version and compile flags:
#   GRAPHMATCH_VERSION                the toolbox's version (the project's version)
#   GRAPHMATCH_COMPILE_FLAGS          the cores' optimisation and floating-point flags
#   GRAPHMATCH_MEX_FUNCTIONS          the function names, in file order
#   GRAPHMATCH_SHARED_SOURCES         the argument checks compiled into every MEX file
#   GRAPHMATCH_MEX_ENTRY_<name>       the entry point source of <name>
#   GRAPHMATCH_MEX_CORE_<name>        its core sources
#   GRAPHMATCH_MEX_DIR_<name>         the folder of its sources (and of its core's headers)
#   GRAPHMATCH_CORE_INCLUDE_DIRS      the folders of the headers that several cores include
#   GRAPHMATCH_MEX_INCLUDE_DIRS       every folder that holds a listed source or header
# Paths are relative to the project's source folder. Included before project(),
# which takes its version from here.

get_filename_component(GRAPHMATCH_MEX_MANIFEST "${CMAKE_CURRENT_LIST_DIR}/../mex_functions.txt" ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GRAPHMATCH_MEX_MANIFEST}")
file(STRINGS "${GRAPHMATCH_MEX_MANIFEST}" manifest_lines REGEX "^[A-Za-z_][A-Za-z0-9_]* *=")

set(GRAPHMATCH_VERSION)
set(GRAPHMATCH_COMPILE_FLAGS)
set(GRAPHMATCH_MEX_FUNCTIONS)
set(GRAPHMATCH_SHARED_SOURCES)
set(GRAPHMATCH_CORE_INCLUDE_DIRS)
set(GRAPHMATCH_MEX_INCLUDE_DIRS)
foreach(line IN LISTS manifest_lines)
    string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*) *= *(.*)$" unused "${line}")
    set(name "${CMAKE_MATCH_1}")
    if(name STREQUAL "version")
        string(STRIP "${CMAKE_MATCH_2}" GRAPHMATCH_VERSION)
        continue()
    elseif(name STREQUAL "flags")
        separate_arguments(GRAPHMATCH_COMPILE_FLAGS UNIX_COMMAND "${CMAKE_MATCH_2}")
        continue()
    endif()
    separate_arguments(sources UNIX_COMMAND "${CMAKE_MATCH_2}")
    foreach(source IN LISTS sources)
        get_filename_component(folder "${source}" DIRECTORY)
        list(APPEND GRAPHMATCH_MEX_INCLUDE_DIRS "${folder}")
    endforeach()
    if(name STREQUAL "headers")
        foreach(header IN LISTS sources)
            get_filename_component(folder "${header}" DIRECTORY)
            list(APPEND GRAPHMATCH_CORE_INCLUDE_DIRS "${folder}")
        endforeach()
    elseif(name STREQUAL "shared")
        set(GRAPHMATCH_SHARED_SOURCES ${sources})
    else()
        list(APPEND GRAPHMATCH_MEX_FUNCTIONS "${name}")
        list(POP_FRONT sources entry)
        get_filename_component(folder "${entry}" DIRECTORY)
        set(GRAPHMATCH_MEX_ENTRY_${name} "${entry}")
        set(GRAPHMATCH_MEX_CORE_${name} ${sources})
        set(GRAPHMATCH_MEX_DIR_${name} "${folder}")
    endif()
endforeach()
list(REMOVE_DUPLICATES GRAPHMATCH_CORE_INCLUDE_DIRS)
list(REMOVE_DUPLICATES GRAPHMATCH_MEX_INCLUDE_DIRS)
if(NOT GRAPHMATCH_MEX_FUNCTIONS OR NOT GRAPHMATCH_SHARED_SOURCES)
    message(FATAL_ERROR "${GRAPHMATCH_MEX_MANIFEST} lists no functions or no shared sources")
endif()
if(NOT GRAPHMATCH_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$" OR NOT GRAPHMATCH_COMPILE_FLAGS)
    message(FATAL_ERROR "${GRAPHMATCH_MEX_MANIFEST} gives no version or no compile flags")
endif()
