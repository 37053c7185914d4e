# Octave MEX files, built from the same sources through Octave's own mex.h
# with mkoctfile, into ${OCTAVE_MEX_DIRECTORY} beside their help texts.
# Target `octave_mex`; skipped with a message when mkoctfile is not found.

find_program(MKOCTFILE_EXECUTABLE mkoctfile)
set(OCTAVE_MEX_DIRECTORY "${CMAKE_BINARY_DIR}/octave")

if(NOT MKOCTFILE_EXECUTABLE)
    message(STATUS "mkoctfile not found: the Octave MEX files are not built")
    return()
endif()

execute_process(COMMAND "${MKOCTFILE_EXECUTABLE}" -p CXXFLAGS
                OUTPUT_VARIABLE OCTAVE_CXXFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
# The manifest's flags last, over mkoctfile's own -O2; Ctrl-C ends a long
# call (gateway/host_interrupt.h).
list(JOIN GRAPHMATCH_COMPILE_FLAGS " " compile_flags)
set(OCTAVE_MEX_CXXFLAGS "${OCTAVE_CXXFLAGS} -std=c++17 -Wall -Wextra -DGRAPHMATCH_OCTAVE_INTERRUPT ${compile_flags}")

set(octave_mex_outputs)
set(include_flags ${GRAPHMATCH_MEX_INCLUDE_DIRS})
list(TRANSFORM include_flags PREPEND "-I${PROJECT_SOURCE_DIR}/")

function(add_octave_mex name)
    set(sources ${ARGN} ${GRAPHMATCH_SHARED_SOURCES})
    list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}/")
    set(output "${OCTAVE_MEX_DIRECTORY}/${name}.mex")
    set(object_dir "${CMAKE_BINARY_DIR}/octave-objects/${name}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${OCTAVE_MEX_DIRECTORY}" "${object_dir}"
        COMMAND ${CMAKE_COMMAND} -E chdir "${object_dir}"
                ${CMAKE_COMMAND} -E env "CXXFLAGS=${OCTAVE_MEX_CXXFLAGS}"
                "${MKOCTFILE_EXECUTABLE}" --mex
                ${include_flags}
                -o "${output}" ${sources}
        DEPENDS ${sources}
        COMMENT "Building Octave MEX file ${name}.mex"
        VERBATIM)
    set(octave_mex_outputs ${octave_mex_outputs} "${output}" PARENT_SCOPE)
endfunction()

foreach(name IN LISTS GRAPHMATCH_MEX_FUNCTIONS)
    add_octave_mex(${name} ${GRAPHMATCH_MEX_ENTRY_${name}} ${GRAPHMATCH_MEX_CORE_${name}})
endforeach()

# The help texts go beside the MEX files, as in an installed toolbox.
set(octave_help_outputs)
foreach(name IN LISTS GRAPHMATCH_MEX_FUNCTIONS)
    set(help_output "${OCTAVE_MEX_DIRECTORY}/${name}.m")
    add_custom_command(
        OUTPUT "${help_output}"
        COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/toolbox/${name}.m" "${help_output}"
        DEPENDS "${PROJECT_SOURCE_DIR}/toolbox/${name}.m")
    list(APPEND octave_help_outputs "${help_output}")
endforeach()

add_custom_target(octave_mex ALL DEPENDS ${octave_mex_outputs} ${octave_help_outputs})
