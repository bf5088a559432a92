# Run at install time: writes the menu group that the install wizard makes ("Pixavo_imgmill" with
# "Setup", "Kill process" and "Help") for the programs' folder of this installation, with the
# wizard's own code (menu_group_files, whose path PIXAVO_MENU_GROUP_FILES holds), so that every
# installation has the same group. Its entries and folder file go under <prefix>/share; its menu
# file goes where the desktop looks for merged menus: /etc/xdg for the prefixes /usr and
# /usr/local, <prefix>/etc/xdg for any other. The files written below /etc are listed, one a line
# as installed, in PIXAVO_CONFFILES: the Debian package keeps them as configuration files.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(config /etc/xdg)
else()
    set(config "${prefix}/etc/xdg")
endif()
set(data "$ENV{DESTDIR}${prefix}/${PIXAVO_DATA_FOLDER}")
set(config "$ENV{DESTDIR}${config}")
message(STATUS "Menu group: ${data}/applications, ${config}/menus/applications-merged")
execute_process(
    COMMAND "${PIXAVO_MENU_GROUP_FILES}" "${prefix}/${PIXAVO_INSTALL_FOLDER}" "${data}" "${config}"
    COMMAND_ERROR_IS_FATAL ANY)
file(GLOB written
     "${data}/applications/pixavo_imgmill-*.desktop"
     "${data}/desktop-directories/pixavo_imgmill-*.directory"
     "${config}/menus/applications-merged/pixavo_imgmill-*.menu")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${written})

set(conffiles "")
foreach(file IN LISTS written)
    string(LENGTH "$ENV{DESTDIR}" staging)
    string(SUBSTRING "${file}" ${staging} -1 installed)
    if(installed MATCHES "^/etc/")
        string(APPEND conffiles "${installed}\n")
    endif()
endforeach()
file(WRITE "${PIXAVO_CONFFILES}" "${conffiles}")
