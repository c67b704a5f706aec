#!/bin/sh
# The command line's audio converter against xargs running ffmpeg in as many lanes, with the encoder
# arguments the converter gives: eight 60 s FLAC files to MP3, default lanes (one per core).
# Rounds alternate which side goes first after one warm-up round that is not counted; prints each
# round and the ratio of the total wall times (converter / xargs). Goal: at most 1.1.
# Usage: bench/bench_convert_cli.sh PATH/TO/orvella-media-toolkit [ROUNDS]
set -eu
program=$(realpath "$1")
rounds=${2:-6}
lanes=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/home"
for i in 1 2 3 4 5 6 7 8; do
    ffmpeg -v error -nostdin -y -f lavfi \
        -i "aevalsrc=0.3*sin(2*PI*(220+$i*40)*t)|0.3*sin(2*PI*(330+$i*30)*t):s=44100:d=60" \
        -c:a flac "$work/src/t$i.flac"
done
now() { date +%s.%N; }
converter() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen \
        "$program" --convert audio --format mp3 --output "$work/out" "$work"/src/*.flac >/dev/null
}
bare() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    (cd "$work/src" && printf '%s\n' *.flac | xargs -P"$lanes" -I{} ffmpeg -nostdin -hide_banner -y \
        -loglevel error -i {} -vn -id3v2_version 3 -c:a libmp3lame -b:a 128k "$work/out/{}.mp3")
}
timed() { t0=$(now); "$1"; t1=$(now); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'; }
total_c=0
total_b=0
round=0
while [ "$round" -le "$rounds" ]; do
    if [ $((round % 2)) -eq 1 ]; then
        c=$(timed converter); b=$(timed bare); order="converter first"
    else
        b=$(timed bare); c=$(timed converter); order="xargs first"
    fi
    if [ "$round" -eq 0 ]; then
        printf 'warm-up: converter %.3f s, xargs %.3f s (not counted)\n' "$c" "$b"
    else
        printf 'round %d (%s): converter %.3f s, xargs %.3f s\n' "$round" "$order" "$c" "$b"
        total_c=$(awk -v a="$total_c" -v b="$c" 'BEGIN { print a + b }')
        total_b=$(awk -v a="$total_b" -v b="$b" 'BEGIN { print a + b }')
    fi
    round=$((round + 1))
done
printf 'lanes %d; ratio converter/xargs: %.3f (goal <= 1.1)\n' "$lanes" "$(awk -v a="$total_c" -v b="$total_b" 'BEGIN { print a / b }')"
