# The Debian package, made by `cpack` in the build folder: teskemap and dvrsim in the path,
# the decoder library in a folder of the program's own (the binaries find it through their
# RUNPATH), a desktop entry that starts the program in the user's data folder, and its icon.

set(TESKEMAP_PKGLIBDIR lib/teskemap)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set_target_properties(teskemap dvrsim PROPERTIES INSTALL_RPATH "$ORIGIN/../${TESKEMAP_PKGLIBDIR}")
install(TARGETS teskemap dvrsim RUNTIME DESTINATION bin)
install(TARGETS teskemap_h264dec LIBRARY DESTINATION ${TESKEMAP_PKGLIBDIR} NAMELINK_SKIP)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/teskemap-start DESTINATION ${TESKEMAP_PKGLIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/back.bmp DESTINATION share/teskemap)

set(TESKEMAP_LAUNCHER ${CPACK_PACKAGING_INSTALL_PREFIX}/${TESKEMAP_PKGLIBDIR}/teskemap-start)
configure_file(${CMAKE_SOURCE_DIR}/packaging/teskemap.desktop.in ${CMAKE_BINARY_DIR}/package/teskemap.desktop
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/teskemap.desktop DESTINATION share/applications)

# The icon is drawn by makeres, like the rest of the program's art, at the sizes desktops ask for.
set(icons)
foreach(size 48 128 256)
  set(icon ${CMAKE_BINARY_DIR}/package/icons/${size}x${size}/teskemap.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package/icons/${size}x${size}
    # In the sanitizer builds makeres is instrumented too; what they would say of Qt's own
    # start-up threads and leaks is no concern of a drawing made at build time.
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0
            $<TARGET_FILE:makeres> --icon ${size} ${icon}
    DEPENDS makeres
    COMMENT "Drawing the ${size}-pixel icon")
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  list(APPEND icons ${icon})
endforeach()
add_custom_target(teskemap_icons ALL DEPENDS ${icons})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME teskemap)
set(CPACK_PACKAGE_VENDOR "TeskEMap")
set(CPACK_PACKAGE_CONTACT "TeskEMap developers <teskemap@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitoring client for sites watched by networked DVRs")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keeps an address book of DVRs, shows every DVR and its channels in a tree, places camera
marks on site maps and opens live H.264 video from a mark or when a DVR reports an event.
Includes dvrsim, simulated DVRs for trying it out.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Dependencies come from the libraries the binaries load: runtime packages only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TESKEMAP_PKGLIBDIR})
include(CPack)
