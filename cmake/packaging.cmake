# The Debian package (scripts/package-deb.sh): the installed layout under /usr,
# its run-time dependencies computed from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KORVELIN maintainers <korvelin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZIP upload checker for bulletin-board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tests uploaded ZIP archives with its own unzip tool, extracts them and every\narchive nested in them, scans the content with the ClamAV engine, and stamps\narchives that pass with the board's comment.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A busy board scans through one daemon instead of loading the database per upload.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "clamav-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "clamav-freshclam")
include(CPack)
