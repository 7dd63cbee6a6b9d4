# What `cmake --install` puts beside the program and its extension so that the
# desktop can find it (desktop entry, icons, metadata, manual page, Debian
# documentation files), and the Debian package made from the same rules.
# Everything is installed under the application id, VELMO_APP_ID.

find_program(VELMO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VELMO_GZIP gzip REQUIRED)

set(VELMO_PACKAGE_MAINTAINER "Velmo <desktop@${VELMO_PRODUCT_DOMAIN}>")
set(desktop_out "${CMAKE_BINARY_DIR}/desktop")
# Directories the package creates are 0755 whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The release: its version is the project's, and the newest entry of the
# changelog (whose heading says @PROJECT_VERSION@) dates it. The metadata's
# newest release and the manual page take both from here; the package's
# files get that date as their time (scripts/package.sh).
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog.in" newest_trailer REGEX "^ -- " LIMIT_COUNT 1)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT newest_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9][0-9][0-9][0-9]$")
    message(FATAL_ERROR "packaging/changelog.in: the newest entry does not end in a dated line "
                        "(\" -- Name <mail>  Thu, 31 Dec 2026 00:00:00 +0000\"): \"${newest_trailer}\"")
endif()
set(day "${CMAKE_MATCH_1}")
set(year "${CMAKE_MATCH_3}")
list(FIND months "${CMAKE_MATCH_2}" month)
if(month LESS 0)
    message(FATAL_ERROR "packaging/changelog.in: no month \"${CMAKE_MATCH_2}\" in the newest entry's date")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
string(LENGTH "${month}" month_digits)
if(day_digits EQUAL 1)
    set(day "0${day}")
endif()
if(month_digits EQUAL 1)
    set(month "0${month}")
endif()
set(VELMO_RELEASE_DATE "${year}-${month}-${day}")

configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${desktop_out}/changelog" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/docs/velmo-desktop.1.in" "${desktop_out}/velmo-desktop.1" @ONLY)

# The desktop entry and the metadata speak every language of po/LINGUAS: the
# translations come from the same catalogues as the program's own words, so
# that a translator edits one file. (Templates with the build's values in
# first, then each translated text beside its original.)
set(generated "")
foreach(pair "velmo-desktop.desktop.in|${VELMO_APP_ID}.desktop|--desktop"
             "velmo-desktop.metainfo.xml.in|${VELMO_APP_ID}.metainfo.xml|--xml")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 template)
    list(GET pair 1 target)
    list(GET pair 2 mode)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/${template}" "${desktop_out}/${target}.in" @ONLY)
    add_custom_command(
        OUTPUT "${desktop_out}/${target}"
        COMMAND "${VELMO_MSGFMT}" ${mode} "--template=${desktop_out}/${target}.in" -d "${PROJECT_SOURCE_DIR}/po"
                -o "${desktop_out}/${target}"
        DEPENDS "${desktop_out}/${target}.in" "${PROJECT_SOURCE_DIR}/po/LINGUAS" ${VELMO_CATALOGUES}
        COMMENT "Translating ${target}"
        VERBATIM)
    list(APPEND generated "${desktop_out}/${target}")
endforeach()
install(FILES "${desktop_out}/${VELMO_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${desktop_out}/${VELMO_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Every size of the icon theme is rendered from the one drawing, so that no
# size is a blown-up copy of a small one.
set(VELMO_ICON_SIZES 16 32 48 64 128 256 512)
foreach(size ${VELMO_ICON_SIZES})
    set(dir "${desktop_out}/icons/${size}x${size}")
    add_custom_command(
        OUTPUT "${dir}/${VELMO_APP_ID}.png"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
        COMMAND "${VELMO_RSVG_CONVERT}" -w ${size} -h ${size} -o "${dir}/${VELMO_APP_ID}.png"
                "${PROJECT_SOURCE_DIR}/icons/icon.svg"
        DEPENDS "${PROJECT_SOURCE_DIR}/icons/icon.svg"
        COMMENT "Rendering the ${size}x${size} icon"
        VERBATIM)
    list(APPEND generated "${dir}/${VELMO_APP_ID}.png")
    install(FILES "${dir}/${VELMO_APP_ID}.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/icons/icon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${VELMO_APP_ID}.svg")

# Compressed the way Debian wants them (-n: no name or time stamp inside, so
# that the same sources give the same bytes).
foreach(pair "${desktop_out}/velmo-desktop.1|velmo-desktop.1.gz" "${desktop_out}/changelog|changelog.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    add_custom_command(
        OUTPUT "${desktop_out}/${target}"
        COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" "${VELMO_GZIP}" "${source}" "${desktop_out}/${target}"
        DEPENDS "${source}"
        VERBATIM)
    list(APPEND generated "${desktop_out}/${target}")
endforeach()
add_custom_target(velmo_desktop_files ALL DEPENDS ${generated})
install(FILES "${desktop_out}/velmo-desktop.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${desktop_out}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# A stripped install also drops the compilers' notes (.comment), which strip
# keeps and a package does not want.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(file \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:velmo-desktop>\"
                     \"${VELMO_EXTENSION_SUBDIR}/$<TARGET_FILE_NAME:velmo_web_extension>\"
                     \"${VELMO_MEDIA_PLUGIN_SUBDIR}/$<TARGET_FILE_NAME:velmo_media_plugin>\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

# ---- The Debian package (scripts/package.sh) -------------------------------
# CPack's DEB generator packs exactly what the rules above install, so the
# package and `cmake --install` cannot drift apart, and the package builds
# from the same tree as everything else instead of a second build driven by
# debian/rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo-desktop)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Velmo)
set(CPACK_PACKAGE_CONTACT "${VELMO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velmo water-utilities panel in its own window")
# The extended description; CPack puts the summary before it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The raviv-utilities panel of the Velmo platform in a desktop window, with
speech through the speech dispatcher and self-update on the page's request.
Only the product's own https sites in the main window may use them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${VELMO_PRODUCT_DOMAIN}/")
# The libraries' packages come from dpkg-shlibdeps; the outside programs are
# added by hand: without spd-say speech is never available, without xdg-open
# a downloaded .deb cannot be handed over, and without bwrap and
# xdg-dbus-proxy the engine cannot confine its page processes, so the
# program does not start.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "speech-dispatcher, xdg-utils, bubblewrap, xdg-dbus-proxy")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
include(CPack)
