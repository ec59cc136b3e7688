# What `cmake --install` puts where (GNUInstallDirs):
#   bin/                    every program that has a manual page docs/man/NAME.1
#   share/man/man1/         those pages
#   share/velmora/snd/      the default sound files, made by the project's own generators
#   share/doc/velmora/      README, the user guide Bedienung.md with its picture (and the
#                           licence, once the project has one)
# Nothing else is installed (benchmarks, s3mbare, uidemo, the generators themselves).

# The default sound files, in the build tree where the built velmora finds them as well
# (the same place relative to the binary as in an installed tree).
get_filename_component(VELMORA_SND_STAGE "${VELMORA_SND_FROM_BINDIR}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}/src")
if(TARGET velmora-sndgen AND TARGET velmora-s3mcompose)
    set(stamp ${CMAKE_BINARY_DIR}/velmora_sounds.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELMORA_SND_STAGE}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_SND_STAGE}
        COMMAND velmora-sndgen ${VELMORA_SND_STAGE}
        COMMAND velmora-s3mcompose ${VELMORA_SND_STAGE}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS velmora-sndgen velmora-s3mcompose
        COMMENT "Default sound files"
        VERBATIM)
    add_custom_target(velmora_sounds ALL DEPENDS ${stamp})
    install(DIRECTORY ${VELMORA_SND_STAGE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/snd)
endif()

# The installed programs are the ones with a page in docs/man/ (adding a program means
# adding its page there). installed-programs.txt lists them for the checks of the pages:
# NAME, BINARY and PAGE a line, separated by tabs.
file(GLOB velmora_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(velmora_programs "")
foreach(page ${velmora_pages})
    get_filename_component(program ${page} NAME_WE)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        string(APPEND velmora_programs "${program}\t$<TARGET_FILE:${program}>\t${page}\n")
    else()
        message(STATUS "${program} is not built here, so it is not installed")
    endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/installed-programs.txt CONTENT "${velmora_programs}")

set(velmora_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/Bedienung.md DESTINATION ${velmora_docdir})
# The guide's picture, where its link looks for it.
install(FILES ${CMAKE_SOURCE_DIR}/docs/bilder/programmlauf.png DESTINATION ${velmora_docdir}/bilder)
foreach(licence LICENSE LICENSE.md LICENCE COPYING)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${licence})
        install(FILES ${CMAKE_SOURCE_DIR}/${licence} DESTINATION ${velmora_docdir})
    endif()
endforeach()
