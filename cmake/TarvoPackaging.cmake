# The Debian package of the program (scripts/package.sh runs cpack -G DEB).
# Only the program component goes in; the framework is for developers and
# is installed from the source tree.
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VENDOR "Tarvo developers")
set(CPACK_PACKAGE_CONTACT "Tarvo developers <tarvo@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the password of the sa login of the local SQL Server")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarvo)
set(CPACK_DEBIAN_PROGRAM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvo developers <tarvo@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the synopsis; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small window (in Simplified Chinese) that logs in to the SQL Server\n"
    "on this machine as sa, by integrated security or with the old password,\n"
    "and sets a new password. SQL Server is reached through the FreeTDS\n"
    "ODBC driver.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
# Libraries the binary links (the ODBC driver manager, Qt, the C++ runtime)
# come from dpkg-shlibdeps; what it loads or shows at run time is named
# here: the FreeTDS driver the driver manager loads for SQL Server, and the
# Song and Hei faces the window's Chinese text is drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tdsodbc, fonts-arphic-uming, fonts-wqy-zenhei")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
