# add_mex_file(NAME SOURCES... LIBRARIES ...): a MEX file for the embedded
# host, named after its MATLAB function with the platform's MEX extension and
# exporting mexFunction alone. Its MATLAB operations stay undefined, to be
# taken from the host that loads it.

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(MEX_EXTENSION ".mexw64")
    else()
        set(MEX_EXTENSION ".mexw32")
    endif()
elseif(APPLE)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "arm64|aarch64")
        set(MEX_EXTENSION ".mexmaca64")
    else()
        set(MEX_EXTENSION ".mexmaci64")
    endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
    set(MEX_EXTENSION ".mexa64")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MEX_EXTENSION ".mexa64")
else()
    set(MEX_EXTENSION ".mexglx")
endif()

set(MEX_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/mex")

function(add_mex_file name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX "${MEX_EXTENSION}"
        LIBRARY_OUTPUT_DIRECTORY "${MEX_OUTPUT_DIRECTORY}")
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${name} PRIVATE
            "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map")
    endif()
endfunction()
