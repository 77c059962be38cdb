# Install rules and the two Debian packages (make deb), into dist/:
#   pelko-monitor_<version>_amd64.deb           the program with its window
#   pelko-monitor-headless_<version>_amd64.deb  the program without it, for
#                                               servers without FLTK and X
# Both hold the system service and install /usr/bin/pelko-monitor, so they
# conflict: a machine has one or the other.
#
# A plain `cmake --install` installs the window package's files; the
# windowless program is installed only as part of its package.
include(GNUInstallDirs)

set(PELKO_PACKAGES window headless)
set(PELKO_PACKAGE_NAME_window pelko-monitor)
set(PELKO_PACKAGE_NAME_headless pelko-monitor-headless)
set(PELKO_MAINTAINER "pelko-monitor maintainers <maintainers@users.noreply.c-seed-d316190f.example>"
    CACHE STRING "Maintainer field of the Debian packages")

# Compressed as Debian wants them: gzip at its best, without name or time.
set(PELKO_PACKAGE_FILES ${PROJECT_BINARY_DIR}/packaging)
set(PELKO_VERSION ${PROJECT_VERSION})  # the manual page's header names it
configure_file(${PROJECT_SOURCE_DIR}/packaging/pelko-monitor.1 ${PELKO_PACKAGE_FILES}/pelko-monitor.1 @ONLY)
set(PELKO_GZIPPED)
foreach(pair "packaging/changelog|${PROJECT_SOURCE_DIR}/packaging/changelog"
             "packaging/pelko-monitor.1|${PELKO_PACKAGE_FILES}/pelko-monitor.1")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  get_filename_component(leaf ${name} NAME)
  set(out ${PELKO_PACKAGE_FILES}/${leaf}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "gzip -9nc < \"$1\" > \"$2\"" sh ${source} ${out}
    DEPENDS ${source} VERBATIM)
  list(APPEND PELKO_GZIPPED ${out})
endforeach()
add_custom_target(pelko_package_files ALL DEPENDS ${PELKO_GZIPPED})

install(TARGETS pelko-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
install(TARGETS pelko-monitor-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT headless
        EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelko-monitor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelko-monitor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
foreach(size 16 32 48 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelko-monitor-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pelko-monitor.png COMPONENT window)
endforeach()

# The system's unit folder: lib/systemd/system under the prefix, whatever
# GNUInstallDirs says about multiarch library folders.
set(PELKO_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING "Where the systemd unit is installed, below the prefix")
# The unit names the program by the prefix it is installed under, which for
# the package is /usr whatever the build's own prefix; so it is made at
# install time.

# What both packages hold, each in its own documentation folder.
foreach(package IN LISTS PELKO_PACKAGES)
  if(package STREQUAL headless)
    set(only EXCLUDE_FROM_ALL)
  else()
    set(only)
  endif()
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${PELKO_PACKAGE_NAME_${package}})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
                ${PELKO_PACKAGE_FILES}/changelog.gz
          DESTINATION ${doc} COMPONENT ${package} ${only})
  install(FILES ${PELKO_PACKAGE_FILES}/pelko-monitor.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${package} ${only})
  install(CODE "
    set(PELKO_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(${PROJECT_SOURCE_DIR}/packaging/pelko-monitor.service.in
                   ${PELKO_PACKAGE_FILES}/pelko-monitor.service @ONLY)
  " COMPONENT ${package} ${only})
  install(FILES ${PELKO_PACKAGE_FILES}/pelko-monitor.service
          DESTINATION ${PELKO_SYSTEMD_UNIT_DIR} COMPONENT ${package} ${only})
  # libcurl and its TLS library are built in on purpose (scripts/lean-curl):
  # lintian is told why.
  if(NOT PELKO_SYSTEM_CURL)
    set(name ${PELKO_PACKAGE_NAME_${package}})
    file(WRITE ${PELKO_PACKAGE_FILES}/lintian-overrides-${package}
      "# libcurl is linked in on purpose, built from Debian's own curl source with\n"
      "# HTTP and HTTPS alone: the shared libcurl loads about twenty-five libraries\n"
      "# the program never calls (LDAP, Kerberos, SSH, RTMP, a second TLS library),\n"
      "# about 4 MB of memory in every process.  Each Debian curl update is built\n"
      "# in again with the next package.\n"
      "${name}: embedded-library curl [usr/bin/pelko-monitor]\n"
      "# Its TLS is Debian's static mbedTLS, linked in for the same reason: a\n"
      "# process that starts the shared TLS library holds about 3 MB of it.  Each\n"
      "# Debian mbedTLS update is built in again with the next package.\n"
      "${name}: embedded-library mbedtls [usr/bin/pelko-monitor]\n")
    install(FILES ${PELKO_PACKAGE_FILES}/lintian-overrides-${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${name}
            COMPONENT ${package} ${only})
  endif()
  # The commented settings a first install puts into the service's folder.
  install(FILES ${PELKO_SAMPLE_CONFIG} ${PELKO_SAMPLE_CONFIG_ZH}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/pelko-monitor COMPONENT ${package} ${only})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelko-monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PELKO_MAINTAINER}")
set(PELKO_TARGETS_DESCRIPTION "pelko-monitor watches the public list API of a deal-sharing site for new
deal reports that match your keywords, and forwards each new report once
to every push target you set: DingTalk and WeCom group robots, ServerChan,
Feishu robots, PushPlus (WeChat), Bark (iPhone), Telegram bots, ntfy topics,
Gotify servers, PushDeer keys and any webhook address. A push a service
does not accept waits and is sent again later, for up to a day.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "watches a deal list for keywords and pushes new reports
${PELKO_TARGETS_DESCRIPTION}
.
It has a settings window (in Chinese), desktop notices, and a systemd
service that runs it without the window.")
set(CPACK_DEBIAN_HEADLESS_DESCRIPTION "watches a deal list for keywords and pushes new reports (no window)
${PELKO_TARGETS_DESCRIPTION}
.
This package is built without the settings window, so it needs neither
FLTK nor X: for servers, where it runs as a systemd service. Install
pelko-monitor instead for the window.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY pelko-monitor)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${PELKO_PACKAGES})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE pelko-monitor)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
foreach(package IN LISTS PELKO_PACKAGES)
  string(TOUPPER ${package} PACKAGE)
  set(CPACK_DEBIAN_${PACKAGE}_PACKAGE_NAME ${PELKO_PACKAGE_NAME_${package}})
  # useradd in postinst.
  set(CPACK_DEBIAN_${PACKAGE}_PACKAGE_DEPENDS "passwd")
  set(CPACK_DEBIAN_${PACKAGE}_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/packaging/postinst
      ${PROJECT_SOURCE_DIR}/packaging/prerm
      ${PROJECT_SOURCE_DIR}/packaging/postrm)
endforeach()
# The window's desktop notices load libdbus when a session bus is there,
# so no linked library names it.  Every caption of the window is Chinese:
# without a CJK font FLTK draws boxes, so one is a dependency, not a wish.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "passwd, libdbus-1-3, fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei")
set(CPACK_DEBIAN_WINDOW_PACKAGE_CONFLICTS pelko-monitor-headless)
set(CPACK_DEBIAN_WINDOW_PACKAGE_REPLACES pelko-monitor-headless)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_CONFLICTS pelko-monitor)
set(CPACK_DEBIAN_HEADLESS_PACKAGE_REPLACES pelko-monitor)
include(CPack)
