# Install rules. Two components:
#   program    the tool: bin/tarvo, its desktop entry, icons and manual page
#   framework  the layers as static libraries, their headers under
#              include/tarvo/, a CMake package (find_package(Tarvo CONFIG)
#              gives Tarvo::core, Tarvo::data, ...) and a pkg-config file
#              per library
# cmake --install installs both; --component picks one. The Debian package
# holds the program only (see TarvoPackaging.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Directories a package tool creates are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- program -------------------------------------------------------------------
# Relocations resolved and made read-only at start-up, as Debian's
# hardening asks of an installed program.
target_link_options(tarvo PRIVATE LINKER:-z,relro,-z,now)
install(TARGETS tarvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/res/tarvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)

# The icon at the sizes desktops use, scaled from the one source at build time.
set(TARVO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_dir ${PROJECT_BINARY_DIR}/share/icons/hicolor)
set(icon_files "")
foreach(size IN LISTS TARVO_ICON_SIZES)
  list(APPEND icon_files ${icon_dir}/${size}x${size}/apps/tarvo.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND iconsizes ${PROJECT_SOURCE_DIR}/res/tarvo-icon.png ${icon_dir} tarvo ${TARVO_ICON_SIZES}
  DEPENDS iconsizes ${PROJECT_SOURCE_DIR}/res/tarvo-icon.png
  COMMENT "Scaling the program icon to ${TARVO_ICON_SIZES}"
  VERBATIM)

# The manual page and the package's changelog, compressed the way Debian's
# policy asks (gzip -9n: no name or time stamp, so builds are reproducible).
find_program(TARVO_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/res/tarvo.1.in ${PROJECT_BINARY_DIR}/share/man/tarvo.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/res/changelog.in ${PROJECT_BINARY_DIR}/share/doc/changelog @ONLY)
set(man_page ${PROJECT_BINARY_DIR}/share/man/man1/tarvo.1.gz)
set(changelog ${PROJECT_BINARY_DIR}/share/doc/changelog.gz)
add_custom_command(
  OUTPUT ${man_page} ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share/man/man1
  COMMAND ${TARVO_GZIP} -9n -c ${PROJECT_BINARY_DIR}/share/man/tarvo.1 > ${man_page}
  COMMAND ${TARVO_GZIP} -9n -c ${PROJECT_BINARY_DIR}/share/doc/changelog > ${changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/share/man/tarvo.1 ${PROJECT_BINARY_DIR}/share/doc/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(tarvo_install_data ALL DEPENDS ${icon_files} ${man_page} ${changelog})

install(DIRECTORY ${icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT program)
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES ${changelog} ${PROJECT_SOURCE_DIR}/res/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvo COMPONENT program)

# --- framework -----------------------------------------------------------------
# Layer: its folder under src/, what it links (layers and system packages,
# by their pkg-config names), what it is. The libraries are static, so
# every package they link is a plain Requires of their pkg-config file
# (Requires.private would need --static, which also pulls in the private
# libraries of the shared system ones).
set(TARVO_LAYERS core data ado gui ui db util)
set(TARVO_core_DIR platform/core)
set(TARVO_core_REQUIRES "")
set(TARVO_core_SUMMARY "runtime basics: strings and code pages, Variant, components, lists, streams, registry")
set(TARVO_data_DIR platform/data)
set(TARVO_data_REQUIRES tarvo-core)
set(TARVO_data_SUMMARY "dataset framework: datasets, fields, parameters, data links")
set(TARVO_ado_DIR platform/ado)
set(TARVO_ado_REQUIRES "tarvo-core odbc")
set(TARVO_ado_SUMMARY "ADO object model over ODBC")
set(TARVO_gui_DIR platform/gui)
set(TARVO_gui_REQUIRES "tarvo-core Qt6Widgets")
set(TARVO_gui_SUMMARY "window platform over Qt 6: forms, controls, canvases, bitmaps, menus")
set(TARVO_ui_DIR ui)
set(TARVO_ui_REQUIRES tarvo-gui)
set(TARVO_ui_SUMMARY "skinned form, speed buttons and glyph lists")
set(TARVO_db_DIR db)
set(TARVO_db_REQUIRES "tarvo-data tarvo-ado")
set(TARVO_db_SUMMARY "database components: connection, database, command, query and datasets")
set(TARVO_util_DIR util)
set(TARVO_util_REQUIRES "tarvo-core tarvo-gui tarvo-db")
set(TARVO_util_SUMMARY "SQL Server instance discovery, query helpers, window utilities")

set(TARVO_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tarvo)
set(TARVO_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvo)
# pkg-config files find the prefix from where they are installed, so an
# installed tree can be moved.
file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")

foreach(layer IN LISTS TARVO_LAYERS)
  set(target tarvo_${layer})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${layer})
  install(TARGETS ${target} EXPORT TarvoTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT framework
          INCLUDES DESTINATION ${TARVO_INCLUDEDIR})
  # The engine's own headers (engine/) are not part of the public model.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${TARVO_${layer}_DIR}/
          DESTINATION ${TARVO_INCLUDEDIR}/${TARVO_${layer}_DIR} COMPONENT framework
          FILES_MATCHING PATTERN "*.h" PATTERN "engine" EXCLUDE)

  set(PC_NAME tarvo-${layer})
  set(PC_SUMMARY "${TARVO_${layer}_SUMMARY}")
  set(PC_REQUIRES "${TARVO_${layer}_REQUIRES}")
  set(PC_LIBRARY ${target})
  set(PC_LIBS "")
  if(layer STREQUAL "ado")
    set(PC_LIBS "-pthread")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tarvo.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${PC_NAME}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT framework)
endforeach()

# Named resources for programs using the framework: tarvo_embed_resources,
# and tarvo_embed_skins with the skin bitmaps the skinned form loads.
install(FILES ${PROJECT_SOURCE_DIR}/src/platform/gui/Resources.cmake ${PROJECT_SOURCE_DIR}/src/platform/gui/EmbedResources.cmake
              ${PROJECT_SOURCE_DIR}/src/ui/Skins.cmake
        DESTINATION ${TARVO_CMAKEDIR} COMPONENT framework)
set(skin_files "")
foreach(name IN LISTS TARVO_SKIN_NAMES)
  list(APPEND skin_files ${TARVO_SKIN_DIR}/${name}.bmp)
endforeach()
set(TARVO_SKINDIR ${CMAKE_INSTALL_DATADIR}/tarvo/skins)
install(FILES ${skin_files} DESTINATION ${TARVO_SKINDIR} COMPONENT framework)

install(EXPORT TarvoTargets NAMESPACE Tarvo:: DESTINATION ${TARVO_CMAKEDIR} COMPONENT framework)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarvoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/TarvoConfig.cmake
                              INSTALL_DESTINATION ${TARVO_CMAKEDIR}
                              PATH_VARS TARVO_SKINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/TarvoConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/TarvoConfig.cmake ${PROJECT_BINARY_DIR}/cmake/TarvoConfigVersion.cmake
        DESTINATION ${TARVO_CMAKEDIR} COMPONENT framework)
