# Packages of the game and the engine for systems other than Debian, made by
# CPack from the installed files: cpack (a .tar.gz) or cpack -G RPM in the
# build folder. Debian's packages are built from debian/ instead
# (dpkg-buildpackage); CPack's -G DEB still works, as one package of
# everything, its dependencies found by dpkg-shlibdeps from the binaries.
set(CPACK_GENERATOR "TGZ")
set(CPACK_PACKAGE_NAME "mirzan-worms")
set(CPACK_PACKAGE_VENDOR "KEngine")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Top-down desert arcade game: harvest while worms home in on every sound")
set(CPACK_PACKAGE_DESCRIPTION
    "Mirzan: Worms is a small arcade game built on KEngine. Drive a harvester over the sand, harvest every spice plant of a level and reach the ship, while worms follow the noise of your tracks. Ten levels, pause, kept progress and sound.")
set(CPACK_PACKAGE_CONTACT "Seed 365897b7 maintainers <maintainers@users.noreply.c-seed-365897b7.example>")
# Installed under DESTDIR with the prefix the package installs to, so that
# what is written at install time (kengine.pc) names that prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine library is in the package itself, found through the program's run path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
include(CPack)
