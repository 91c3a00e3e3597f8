# Install rules and the Debian package (`cpack -G DEB` in the build folder). Included last from the root
# CMakeLists.txt, once every program target exists.
include(GNUInstallDirs)

set(QEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS qel8ctl cs-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET qel8manager)
  install(TARGETS qel8manager RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QEL_PACKAGING_DIR}/qel8manager.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # Help > Manual looks for it at ../share/qel8manager/ from the program.
  install(FILES ${CMAKE_BINARY_DIR}/share/qel8manager/manual.html DESTINATION ${CMAKE_INSTALL_DATADIR}/qel8manager)
  install(FILES ${QEL_PACKAGING_DIR}/qel8manager.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The PNGs are rendered once by packaging/render-icons.sh and kept, so a build needs no SVG renderer.
  foreach(size 16 32 48 64 128 256)
    install(FILES ${QEL_PACKAGING_DIR}/icons/${size}x${size}/qel8manager.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # The interface's catalogues, where the program looks for them (../share/qel8manager/translations).
  install(FILES ${QEL_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/qel8manager/translations)
endif()

# qel8ctl's help in Russian (gettext finds it under share/locale).
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/locale/ru/LC_MESSAGES/qel8ctl.mo
        DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/ru/LC_MESSAGES)

install(FILES ${PROJECT_SOURCE_DIR}/tools/qel8ctl/qel8ctl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qel8ctl)

# Man pages. The tools' pages come from their own --help and --version, so they never drift from the
# programs; a tool whose --help fails stops the build here rather than shipping an empty page. Debian wants
# them compressed, and -n keeps the time stamp out so rebuilding gives the same bytes.
option(QEL_MAN_PAGES "Generate the tools' man pages with help2man (needed for the Debian package)" ON)
set(QEL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(QEL_MAN_FILES)
if(TARGET qel8manager)
  # The window program has no --help to ask (it would open its window), so its page is written by hand.
  configure_file(${QEL_PACKAGING_DIR}/qel8manager.1.in ${QEL_MAN_DIR}/qel8manager.1 @ONLY)
  add_custom_command(
    OUTPUT ${QEL_MAN_DIR}/qel8manager.1.gz
    COMMAND gzip -9nf -k ${QEL_MAN_DIR}/qel8manager.1
    DEPENDS ${QEL_MAN_DIR}/qel8manager.1 ${QEL_PACKAGING_DIR}/qel8manager.1.in
    COMMENT "Compressing the qel8manager man page"
    VERBATIM)
  list(APPEND QEL_MAN_FILES ${QEL_MAN_DIR}/qel8manager.1.gz)
endif()

if(QEL_MAN_PAGES)
  find_program(HELP2MAN help2man)
  if(NOT HELP2MAN)
    message(FATAL_ERROR "help2man is missing (scripts/install-deps.sh installs it); "
                        "-DQEL_MAN_PAGES=OFF builds without the tools' man pages")
  endif()
  set(QEL_MAN_NAME_qel8ctl "command-line client for QEL 8 database replication")
  set(QEL_MAN_NAME_cs-sim "stand-in QEL 8 Common Server for tests and demos")
  set(QEL_MAN_SEEALSO_qel8ctl ".BR qel8manager (1),\n.BR cs-sim (1)\n")
  set(QEL_MAN_SEEALSO_cs-sim ".BR qel8manager (1),\n.BR qel8ctl (1)\n")
  foreach(tool qel8ctl cs-sim)
    set(include_file ${QEL_MAN_DIR}/${tool}.h2m)
    # CONFIGURE writes only on a change, so a re-configure does not rerun help2man.
    file(CONFIGURE OUTPUT ${include_file} CONTENT "[SEE ALSO]\n${QEL_MAN_SEEALSO_${tool}}")
    # A fixed locale keeps the tools' text and help2man's own words the same (English) on every machine.
    add_custom_command(
      OUTPUT ${QEL_MAN_DIR}/${tool}.1 ${QEL_MAN_DIR}/${tool}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANGUAGE= ${HELP2MAN} --no-info --no-discard-stderr --section=1
              "--name=${QEL_MAN_NAME_${tool}}" --include=${include_file} --output=${QEL_MAN_DIR}/${tool}.1
              $<TARGET_FILE:${tool}>
      COMMAND gzip -9nf -k ${QEL_MAN_DIR}/${tool}.1
      DEPENDS ${tool} ${include_file}
      COMMENT "Generating the ${tool} man page from its --help"
      VERBATIM)
    list(APPEND QEL_MAN_FILES ${QEL_MAN_DIR}/${tool}.1.gz)
  endforeach()
endif()
add_custom_target(qel_man_pages ALL DEPENDS ${QEL_MAN_FILES})
install(FILES ${QEL_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package. Maintainer and homepage are cache variables so a release build can set the real ones.
set(QEL_PACKAGE_MAINTAINER "QEL8 manager developers <qel8-manager@example.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(QEL_PACKAGE_HOMEPAGE "https://example.com/qel8-manager" CACHE STRING "Homepage field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qel8-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QEL8 manager developers")
set(CPACK_PACKAGE_CONTACT ${QEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration client for QEL 8 database replication")
# Debian wants the long description's lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "QEL8 manager reaches the replication nodes of a QEL 8 installation through
SOAP Common Servers. It lists nodes, starts or stops replication on one node
or many, loads a node's settings into editable grids and sends them back,
copies mapping tables to other nodes, keeps settings as SQLite files,
installs fresh MASTER or SLAVE nodes and checks a node's mapping, with a
snapshot and a preview before every write.

The package holds the desktop program qel8manager, the command-line client
qel8ctl and cs-sim, a stand-in Common Server for tests and demonstrations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Ship stripped programs whatever the build type, so a RelWithDebInfo build folder packages as well as a
# Release one.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QEL_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own catalogues translate its standard buttons and dialogs when the interface is in Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
