# MATLAB MEX files (NAME.mexa64 and the like in ${CMAKE_BINARY_DIR}/matlab),
# built with CMake's FindMatlab when a MATLAB installation is found. They use
# MATLAB's own mex.h with the 32-bit-dimension interface (MX_COMPAT_32), so
# matrix creation goes through mxCreateDoubleMatrix_700 as in the design.

find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
if(NOT Matlab_FOUND)
    message(STATUS "MATLAB not found: the MATLAB MEX files are not built")
    return()
endif()

set(gateway_sources gateway/argument_checks.cpp gateway/input_limits.cpp gateway/messages.cpp)
foreach(entry "dravel;walk/dravel_mex.cpp;walk/random_walk.cpp"
              "sunmere;power/sunmere_mex.cpp;power/power_iteration.cpp"
              "tolbin;score/tolbin_mex.cpp;score/third_order_score.cpp"
              "ostrane;triangles/ostrane_mex.cpp;triangles/triangle_descriptors.cpp")
    list(POP_FRONT entry name)
    matlab_add_mex(NAME matlab_${name} SRC ${entry} ${gateway_sources} OUTPUT_NAME ${name} R2017b)
    target_include_directories(matlab_${name} PRIVATE gateway walk power score triangles)
    target_compile_definitions(matlab_${name} PRIVATE MX_COMPAT_32)
    set_target_properties(matlab_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/matlab")
endforeach()
