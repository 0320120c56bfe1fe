# What `cmake --install` puts where: the programs and the sysop's editors in
# bin/, the run script as marlin-run and the SSH callers' command beside them,
# manual pages (with the version written in), the documentation with the
# sample sshd configuration, and the service units with the installed paths
# written in.
include(GNUInstallDirs)

set(MARLIN_PROGRAMS marlin marlin-modem marlin-sysop marlin-edit)
install(TARGETS ${MARLIN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The console starts the editors by these names.
foreach(name UED MSGED MED CED)
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink marlin-edit
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")")
endforeach()
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/run.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME marlin-run)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/ssh/marlin-ssh DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages are written into the build with the project's version
# (for the test of their form), and written again at install time with the
# documentation directory of the prefix they are installed under.
file(GLOB MARLIN_MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/*.1.in)
set(MARLIN_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
foreach(source ${MARLIN_MAN_SOURCES})
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" page ${page})
  configure_file(${source} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(CODE "set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(MARLIN_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${page}\")
    configure_file(\"${source}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${page}\" @ONLY)")
endforeach()
foreach(name UED MSGED MED CED)
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink marlin-edit.1
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${name}.1\")")
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/architecture.md
              ${CMAKE_SOURCE_DIR}/packaging/ssh/sshd-marlin.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The service units name the programs where this install put them.
foreach(unit marlin-modem.service marlin.service marlin-web.service marlin-binkd.service
             marlin-ftn-cycle.service marlin-ftn-cycle.timer)
  install(CODE "set(MARLIN_DATADIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
    set(MARLIN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${unit}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/systemd/${unit}.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${unit}\" @ONLY)")
endforeach()

# The browser terminal's page, with xterm.js from web/node_modules (which
# scripts/deps.sh fills) at the same place beside it.
install(FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/marlin.js
              ${CMAKE_SOURCE_DIR}/web/cp437.js ${CMAKE_SOURCE_DIR}/web/marlin.css
        DESTINATION ${CMAKE_INSTALL_DATADIR}/marlin/web)
set(MARLIN_XTERM ${CMAKE_SOURCE_DIR}/web/node_modules/@xterm/xterm)
if(EXISTS ${MARLIN_XTERM}/lib/xterm.js)
  install(FILES ${MARLIN_XTERM}/lib/xterm.js DESTINATION ${CMAKE_INSTALL_DATADIR}/marlin/web/node_modules/@xterm/xterm/lib)
  install(FILES ${MARLIN_XTERM}/css/xterm.css DESTINATION ${CMAKE_INSTALL_DATADIR}/marlin/web/node_modules/@xterm/xterm/css)
  install(FILES ${MARLIN_XTERM}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/marlin/web/node_modules/@xterm/xterm)
else()
  message(STATUS "xterm.js is not in web/node_modules (scripts/deps.sh): the browser terminal is installed without it")
endif()
