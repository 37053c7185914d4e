# What `cmake --install` puts where (under CMAKE_INSTALL_PREFIX):
#   bin/graphmatch                       the command-line program
#   share/graphmatch/octave/             Octave MEX files beside their help texts
#                                        and the demo: addpath this folder
#   share/graphmatch/matlab/             the same for MATLAB, when MATLAB was found
#   lib/graphmatch/mex/                  the MEX files for the embedded host, with help
#   share/doc/graphmatch/                README, licence and the reference (doc/)
include(GNUInstallDirs)

set(toolbox_help_files)
foreach(name ${GRAPHMATCH_MEX_FUNCTIONS})
    list(APPEND toolbox_help_files "${PROJECT_SOURCE_DIR}/toolbox/${name}.m")
endforeach()
set(toolbox_scripts "${PROJECT_SOURCE_DIR}/toolbox/demo_graphmatch.m")

if(TARGET graphmatch)
    install(TARGETS graphmatch RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

if(TARGET octave_mex)
    set(octave_destination "${CMAKE_INSTALL_DATADIR}/graphmatch/octave")
    install(FILES ${octave_mex_outputs} ${toolbox_help_files} ${toolbox_scripts}
            DESTINATION "${octave_destination}")
endif()

if(TARGET matlab_dravel)
    set(matlab_destination "${CMAKE_INSTALL_DATADIR}/graphmatch/matlab")
    foreach(name ${GRAPHMATCH_MEX_FUNCTIONS})
        install(TARGETS matlab_${name} LIBRARY DESTINATION "${matlab_destination}"
                RUNTIME DESTINATION "${matlab_destination}")
    endforeach()
    install(FILES ${toolbox_help_files} ${toolbox_scripts} DESTINATION "${matlab_destination}")
endif()

set(mex_destination "${CMAKE_INSTALL_LIBDIR}/graphmatch/mex")
foreach(name ${GRAPHMATCH_MEX_FUNCTIONS})
    install(TARGETS ${name} LIBRARY DESTINATION "${mex_destination}")
endforeach()
install(FILES ${toolbox_help_files} DESTINATION "${mex_destination}")

install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/COPYING"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The README links into doc/; its pages and pictures go beside it.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/doc" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
        FILES_MATCHING PATTERN "*.md" PATTERN "*.svg")
