#!/usr/bin/env bash
# Installs what is needed, builds the converter and runs its main job on the bundled sample
# pictures: every JPEG of samples/ (subfolders included) converted to PNG, with the folder
# structure repeated, then the job log and the outputs are shown. Only the converter and the
# libraries it loads are built, without tests or benchmarks, in a build folder of its own
# (build-samples/), so that it takes minutes; scripts/test.sh builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build-samples
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXAVO_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target Pixavo_imgmill

# A fresh installed folder, so the shipped settings file stays as it is.
run=$build/sample-run
rm -rf "$run"
mkdir -p "$run/output"
cp -r "$build/dist" "$run/install"
cat > "$run/install/Pixavo_imgmill.ini" <<INI
[FOLDERS]
source=$PWD/samples
target=$PWD/$run/output
[PARAMS]
recurse=1
reproduce_path=1
reproduce_path_from_root=1
image_type=7
size=200x200
keep_proportions=1
[PNG]
quality=75
INI

export TMPDIR="$PWD/$run/tmp"
mkdir -p "$TMPDIR"
"$run/install/Pixavo_imgmill"

echo "Job log ($TMPDIR/pixavo_imgmill-$(id -u)/pixavo_imgmill.log):"
tr -d '\r' < "$TMPDIR/pixavo_imgmill-$(id -u)/pixavo_imgmill.log"
echo
echo "Outputs:"
find "$run/output" -type f | sort
