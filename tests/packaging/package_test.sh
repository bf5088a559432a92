#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 and checks it: its files, its dependencies,
# its menu entries and metainfo (each entry leads to a command of the package, its icon is in the
# package, its window class is the program's), and that lintian finds no error.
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
./usr/share/applications/net.pixavo.imgmill.desktop
./usr/share/applications/net.pixavo.imgmill.stop.desktop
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
for library in libmagickcore-6.q16 libmagickwand-6.q16 libqpdf libqt6widgets6 libtiff; do
    grep -q "$library" <<< "$depends" || fail "no dependency on $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for entry in "$root"/usr/share/applications/*.desktop; do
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

lintian --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1
grep '^E:' "$work/lintian" && fail "lintian reports errors"

[ "$failures" -eq 0 ] && echo "package $(basename "$deb") checked"
exit "$failures"
