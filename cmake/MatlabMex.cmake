# MATLAB MEX files (NAME.mexa64 and the like in ${CMAKE_BINARY_DIR}/matlab),
# built with CMake's FindMatlab when a MATLAB installation is found. They use
# MATLAB's own mex.h with the 32-bit-dimension interface (MX_COMPAT_32), so
# matrix creation goes through mxCreateDoubleMatrix_700 as in the design.

find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
if(NOT Matlab_FOUND)
    message(STATUS "MATLAB not found: the MATLAB MEX files are not built")
    return()
endif()

foreach(name IN LISTS GRAPHMATCH_MEX_FUNCTIONS)
    matlab_add_mex(NAME matlab_${name}
                   SRC ${GRAPHMATCH_MEX_ENTRY_${name}} ${GRAPHMATCH_MEX_CORE_${name}} ${GRAPHMATCH_SHARED_SOURCES}
                   OUTPUT_NAME ${name} R2017b)
    target_include_directories(matlab_${name} PRIVATE ${GRAPHMATCH_MEX_INCLUDE_DIRS})
    target_compile_definitions(matlab_${name} PRIVATE MX_COMPAT_32)
    set_target_properties(matlab_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/matlab")
endforeach()
