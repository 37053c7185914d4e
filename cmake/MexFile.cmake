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
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MEX_EXTENSION ".mexa64")
else()
    set(MEX_EXTENSION ".mexglx")
endif()

set(MEX_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/mex")

if(WIN32)
    # Import libraries made from our own lists of MATLAB's exports
    # (cmake/windows/*.def): a MEX file imports from libmx.dll and libmex.dll
    # only the operations it calls, and needs nothing of MATLAB to link.
    if(MSVC)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set(machine x64)
        else()
            set(machine x86)
        endif()
    elseif(NOT CMAKE_DLLTOOL)
        message(FATAL_ERROR "the MEX files for Windows need dlltool (CMAKE_DLLTOOL)")
    endif()
    set(MEX_IMPORT_LIBRARIES)
    foreach(library libmx libmex)
        set(def "${PROJECT_SOURCE_DIR}/cmake/windows/${library}.def")
        if(MSVC)
            set(import "${CMAKE_BINARY_DIR}/mex-import/${library}.lib")
            set(make_import "${CMAKE_AR}" /nologo "/def:${def}" "/out:${import}" "/machine:${machine}")
        else()
            set(import "${CMAKE_BINARY_DIR}/mex-import/${library}.a")
            set(make_import "${CMAKE_DLLTOOL}" -d "${def}" -l "${import}")
        endif()
        add_custom_command(OUTPUT "${import}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/mex-import"
            COMMAND ${make_import}
            DEPENDS "${def}"
            COMMENT "Making the import library ${library}.a"
            VERBATIM)
        list(APPEND MEX_IMPORT_LIBRARIES "${import}")
    endforeach()
    add_custom_target(mex_import_libraries DEPENDS ${MEX_IMPORT_LIBRARIES})
endif()

function(add_mex_file name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX "${MEX_EXTENSION}"
        LIBRARY_OUTPUT_DIRECTORY "${MEX_OUTPUT_DIRECTORY}")
    if(WIN32)
        # mexFunction alone, undecorated; the compiler's runtime linked in, so
        # that no MinGW DLL is needed beside the file; no symbol table in a
        # release.
        target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/windows/mexFunction.def")
        target_link_libraries(${name} PRIVATE ${MEX_IMPORT_LIBRARIES})
        if(MINGW)
            target_link_options(${name} PRIVATE -static $<$<CONFIG:Release,MinSizeRel>:-s>)
        elseif(MSVC)
            set_target_properties(${name} PROPERTIES MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
        endif()
        add_dependencies(${name} mex_import_libraries)
    elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${name} PRIVATE
            "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map")
    endif()
endfunction()
