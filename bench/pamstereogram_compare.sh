#!/bin/sh
# Times the hidden-image render against Netpbm's pamstereogram on the same
# depth map and 144 x 144 texture, each as a whole process reading its
# files and writing its stereogram to a file, the two taking turns.
# Prints the median time of each and the median of the per-turn ratios, and
# for ours the median of the render step alone (the rest is start-up and
# file work, which both processes do).
#
# usage: bench/pamstereogram_compare.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT ...]
#   defaults: build, 7 runs, 1920x1080 3840x2160 7680x4320
# needs: pamstereogram (Debian package netpbm)
set -eu

build=${1:-build}
runs=${2:-7}
[ $# -ge 2 ] && shift 2 || shift $#
sizes=${*:-1920x1080 3840x2160 7680x4320}

tool=$build/bench/mirovane_render_file
if [ ! -x "$tool" ]; then
    echo "missing $tool: build the target mirovane_render_file first" >&2
    exit 1
fi
if ! command -v pamstereogram >/dev/null 2>&1; then
    echo "pamstereogram not found (Debian package netpbm)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$tool" --make-texture "$work/tile.ppm"
echo "cores: $(nproc); runs per size: $runs; every option on in ours, defaults in pamstereogram"
printf '%-12s %12s %16s %14s %18s\n' size "ours ms" "pamstereogram ms" "median ratio" "ours: render ms"
for size in $sizes; do
    w=${size%x*}
    h=${size#*x}
    "$tool" --make-depth "$w" "$h" "$work/depth.pgm"
    # One untimed turn each, so both start with the files in the cache.
    "$tool" "$work/depth.pgm" "$work/tile.ppm" "$work/ours.ppm"
    pamstereogram -patfile "$work/tile.ppm" "$work/depth.pgm" > "$work/theirs.ppm"
    : > "$work/ours.t"
    : > "$work/theirs.t"
    : > "$work/ratio.t"
    : > "$work/render.t"
    i=0
    while [ $i -lt "$runs" ]; do
        t0=$(now)
        MIROVANE_TIMING=1 "$tool" "$work/depth.pgm" "$work/tile.ppm" "$work/ours.ppm" 2> "$work/steps.t"
        t1=$(now)
        pamstereogram -patfile "$work/tile.ppm" "$work/depth.pgm" > "$work/theirs.ppm"
        t2=$(now)
        ours=$(( (t1 - t0) / 1000 ))
        theirs=$(( (t2 - t1) / 1000 ))
        echo "$ours" >> "$work/ours.t"
        echo "$theirs" >> "$work/theirs.t"
        awk -v a="$theirs" -v b="$ours" 'BEGIN { print a / b }' >> "$work/ratio.t"
        awk '$1 == "render" { print $2 }' "$work/steps.t" >> "$work/render.t"
        i=$((i + 1))
    done
    [ -s "$work/ours.ppm" ] && [ -s "$work/theirs.ppm" ] || { echo "no output for $size" >&2; exit 1; }
    printf '%-12s %12.1f %16.1f %13.2fx %18.1f\n' "$size" \
        "$(median < "$work/ours.t" | awk '{ print $1 / 1000 }')" \
        "$(median < "$work/theirs.t" | awk '{ print $1 / 1000 }')" \
        "$(median < "$work/ratio.t")" \
        "$(median < "$work/render.t")"
done
