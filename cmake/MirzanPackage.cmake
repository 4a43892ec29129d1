# A Debian package of the game and the engine library it runs on, made by
# CPack from the installed files: cpack -G DEB in the build folder. The
# package's dependencies are found by dpkg-shlibdeps from the binaries.
set(CPACK_PACKAGE_NAME "mirzan-worms")
set(CPACK_PACKAGE_VENDOR "KEngine")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Top-down desert arcade game: harvest while worms home in on every sound")
set(CPACK_PACKAGE_DESCRIPTION
    "Mirzan: Worms is a small arcade game built on KEngine. Drive a harvester over the sand, harvest every spice plant of a level and reach the ship, while worms follow the noise of your tracks. Ten levels, pause, kept progress and sound.")
set(CPACK_PACKAGE_CONTACT "KEngine developers <kengine@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine library is in the package itself, found through the program's run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
include(CPack)
