#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 and checks it: its files, its dependencies,
# its menu entries and metainfo (each entry leads to a command of the package, its icon is in the
# package, its window class is the program's), the install wizard's menu group ("Pixavo_imgmill"
# with "Setup", "Kill process" and "Help", merged into the desktop's menu the same as the wizard's
# own), and that lintian finds no error.
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/pixavo-imgmill_*_"$(dpkg --print-architecture)".deb) || exit 1
[ "$(basename "$deb")" = "pixavo-imgmill_$(dpkg-deb -f "$deb" Version)_$(dpkg --print-architecture).deb" ] ||
    fail "package file name $(basename "$deb")"

# The files, with where each link leads.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 ($7 == "->" ? " -> " $8 : "") }' | sort > "$work/files"
sort > "$work/expected" <<'LIST'
./etc/xdg/menus/applications-merged/pixavo_imgmill-pixavo_imgmill.menu
./usr/bin/pixavo-imgmill -> ../lib/pixavo-imgmill/Pixavo_imgmill
./usr/bin/pixavo-imgmill-settings -> ../lib/pixavo-imgmill/imgmill_gui
./usr/bin/pixavo-imgmill-stop -> ../lib/pixavo-imgmill/stopper
./usr/lib/pixavo-imgmill/Pixavo_imgmill
./usr/lib/pixavo-imgmill/Pixavo_imgmill.ini
./usr/lib/pixavo-imgmill/Pixavoe_imgmill.html
./usr/lib/pixavo-imgmill/converter_window.png
./usr/lib/pixavo-imgmill/file_selection.png
./usr/lib/pixavo-imgmill/installer.png
./usr/lib/pixavo-imgmill/settings_window.png
./usr/lib/pixavo-imgmill/stopper_message.png
./usr/lib/pixavo-imgmill/imgmill_gui
./usr/lib/pixavo-imgmill/pixavo_imgmill-help.svg
./usr/lib/pixavo-imgmill/pixavo_imgmill-setup.svg
./usr/lib/pixavo-imgmill/pixavo_imgmill-stopper.svg
./usr/lib/pixavo-imgmill/pixavo_imgmill_pdf.so
./usr/lib/pixavo-imgmill/pixavo_imgmill_window.so
./usr/lib/pixavo-imgmill/stopper
./usr/lib/pixavo-imgmill/whatsnew.txt
./usr/lib/systemd/user/pixavo-imgmill.service
./usr/share/applications/net.pixavo.imgmill.desktop
./usr/share/applications/net.pixavo.imgmill.stop.desktop
./usr/share/applications/pixavo_imgmill-pixavo_imgmill-help.desktop
./usr/share/applications/pixavo_imgmill-pixavo_imgmill-kill_process.desktop
./usr/share/applications/pixavo_imgmill-pixavo_imgmill-setup.desktop
./usr/share/desktop-directories/pixavo_imgmill-pixavo_imgmill.directory
./usr/share/doc/pixavo-imgmill/changelog.gz
./usr/share/doc/pixavo-imgmill/copyright
./usr/share/icons/hicolor/scalable/apps/net.pixavo.imgmill.stop.svg
./usr/share/icons/hicolor/scalable/apps/net.pixavo.imgmill.svg
./usr/share/man/man1/pixavo-imgmill-settings.1.gz
./usr/share/man/man1/pixavo-imgmill-stop.1.gz
./usr/share/man/man1/pixavo-imgmill.1.gz
./usr/share/metainfo/net.pixavo.imgmill.metainfo.xml
LIST
diff -u "$work/expected" "$work/files" || fail "the package's files differ"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libmagickcore-6.q16 libmagickwand-6.q16 libqpdf libqt6widgets6 libtiff libheif1 xdg-utils; do
    grep -q "$library" <<< "$depends" || fail "no dependency on $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for entry in "$root"/usr/share/applications/net.pixavo.*.desktop; do
    name=$(basename "$entry")
    desktop-file-validate "$entry" > "$work/validate" 2>&1 || fail "$name: $(cat "$work/validate")"
    [ -s "$work/validate" ] && fail "$name: $(cat "$work/validate")"
    value() { sed -n "s/^$1=//p" "$entry"; }
    command=$(value Exec)
    [ -L "$root/usr/bin/$command" ] || fail "$name: Exec $command is not a command of the package"
    program=$(basename "$(readlink "$root/usr/bin/$command")")
    [ "$(value StartupWMClass)" = "$program" ] ||
        fail "$name: StartupWMClass $(value StartupWMClass), the program is $program"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$(value Icon).svg" ] ||
        fail "$name: no icon $(value Icon) in the package"
    for key in Comment GenericName Keywords Categories; do
        [ -n "$(value $key)" ] || fail "$name: no $key"
    done
done
metainfo=$root/usr/share/metainfo/net.pixavo.imgmill.metainfo.xml
appstreamcli validate --no-net "$metainfo" > "$work/appstream" 2>&1 ||
    fail "metainfo: $(cat "$work/appstream")"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$root/usr/share/applications/$launchable" ] || fail "metainfo launches $launchable"

# The menu group. Its entries' only category places them in the group alone, so
# desktop-file-validate hints that it is no main category; it must report no error or warning.
valid() {
    desktop-file-validate "$1" > "$work/validate" 2>&1 ||
        fail "$(basename "$1"): $(cat "$work/validate")"
    grep -E ': (error|warning):' "$work/validate" && fail "$(basename "$1") is not valid"
}
key() { sed -n "s/^$1=//p" "$2"; }
group=pixavo_imgmill-pixavo_imgmill
programs=/usr/lib/pixavo-imgmill
menu=$root/etc/xdg/menus/applications-merged/$group.menu
dpkg-deb -e "$deb" "$work/control"
grep -qx "/etc/xdg/menus/applications-merged/$group.menu" "$work/control/conffiles" ||
    fail "the menu file is no configuration file of the package"
xmllint --nonet --noout "$menu" > "$work/xml" 2>&1 ||
    fail "the menu file is no XML: $(cat "$work/xml")"
xpath() { xmllint --nonet --xpath "string($1)" "$menu"; }
[ "$(xpath /Menu/Name)" = Applications ] || fail "the group is not merged into the applications menu"
[ "$(xpath /Menu/Menu/Name)" = Pixavo_imgmill ] || fail "the menu file names $(xpath /Menu/Menu/Name)"
directory=$root/usr/share/desktop-directories/$(xpath /Menu/Menu/Directory)
[ -f "$directory" ] || fail "no folder file $(xpath /Menu/Menu/Directory) in the package"
valid "$directory"
[ "$(key Name "$directory")" = Pixavo_imgmill ] || fail "the folder file names $(key Name "$directory")"
category=$(xpath /Menu/Menu/Include/Category)
grep -lx "Categories=$category;" "$root"/usr/share/applications/*.desktop > "$work/group_entries"
[ "$(wc -l < "$work/group_entries")" -eq 3 ] ||
    fail "the group has $(wc -l < "$work/group_entries") entries"
while IFS='|' read -r title exec_line icon; do
    entry=$(grep -l -x "Name=$title" $(cat "$work/group_entries")) ||
        { fail "no entry $title in the group"; continue; }
    valid "$entry"
    [ "$(key Exec "$entry")" = "$exec_line" ] || fail "$title starts $(key Exec "$entry")"
    file=$(sed 's/^.*"\(.*\)"$/\1/' <<< "$exec_line")
    [ -f "$root$file" ] || fail "$title: $file is not in the package"
    [ "$(key Icon "$entry")" = "$programs/$icon" ] && [ -f "$root$programs/$icon" ] ||
        fail "$title: icon $(key Icon "$entry") is not in the package"
done <<ENTRIES
Setup|"$programs/imgmill_gui"|pixavo_imgmill-setup.svg
Kill process|"$programs/stopper"|pixavo_imgmill-stopper.svg
Help|xdg-open "$programs/Pixavoe_imgmill.html"|pixavo_imgmill-help.svg
ENTRIES

# The desktop's menu, merged as freedesktop desktops merge menus: the package's group, the group the
# install wizard makes for a user, and both together (the user's group takes the place of the
# package's, entry for entry).
mkdir -p "$work/base/menus" "$work/none"
cat > "$work/base/menus/applications.menu" <<'MENU'
<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"
 "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">
<Menu>
  <Name>Applications</Name>
  <DefaultAppDirs/>
  <DefaultDirectoryDirs/>
  <DefaultMergeDirs/>
</Menu>
MENU
merged() {
    XDG_DATA_HOME=$1 XDG_CONFIG_HOME=$2 XDG_DATA_DIRS=$3 XDG_CONFIG_DIRS=$4 \
        "$(dirname "$0")/merged_menu.py" "$work/base/menus/applications.menu"
}
user=$work/home/Pixavo_imgmill
home_data=$work/home/.local/share
home_config=$work/home/.config
"$build/installer/menu_group_files" "$user" "$home_data" "$home_config" ||
    fail "the wizard's group could not be made"
merged "$work/none" "$work/none" "$root/usr/share" "$root/etc/xdg" > "$work/package_menu"
merged "$home_data" "$home_config" "$work/none" "$work/none" > "$work/wizard_menu"
merged "$home_data" "$home_config" "$root/usr/share" "$root/etc/xdg" > "$work/both_menu"
cat > "$work/expected_menu" <<MENU
Pixavo_imgmill/Help: xdg-open "$programs/Pixavoe_imgmill.html"
Pixavo_imgmill/Kill process: "$programs/stopper"
Pixavo_imgmill/Setup: "$programs/imgmill_gui"
MENU
diff -u "$work/expected_menu" "$work/package_menu" || fail "the package's menu group differs"
sed "s:$programs:$user:" "$work/expected_menu" > "$work/expected_wizard_menu"
diff -u "$work/expected_wizard_menu" "$work/wizard_menu" || fail "the wizard's menu group differs"
diff -u "$work/expected_wizard_menu" "$work/both_menu" || fail "the wizard's group beside the package's"

lintian --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1
grep '^E:' "$work/lintian" && fail "lintian reports errors"

[ "$failures" -eq 0 ] && echo "package $(basename "$deb") checked"
exit "$failures"
