#!/usr/bin/env bash
# Makes a CD image pair <dir>/<name>.cue + <dir>/<name>.bin for the tests.
#
#   make-cd-image.sh <dir> <name> audio SECONDS...   one sine tone track per length (seconds may
#                                                    have decimals; each track is padded to whole
#                                                    2352-byte sectors)
#   make-cd-image.sh <dir> <name> data SECTORS       one MODE1/2352 data track of zero bytes
#
# libcdio opens <name>.bin beside <name>.cue whatever the FILE line says, so the two always share
# the base name. Prints the sector count of every track, one a line.
set -euo pipefail
dir=$1 name=$2 kind=$3
shift 3
sector=2352
bin="$dir/$name.bin" cue="$dir/$name.cue"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

msf() { # sectors -> MM:SS:FF
    local s=$1
    printf '%02d:%02d:%02d' $((s / 75 / 60)) $((s / 75 % 60)) $((s % 75))
}

: >"$bin"
printf 'FILE "%s.bin" BINARY\n' "$name" >"$cue"
if [ "$kind" = data ]; then
    sectors=$1
    head -c $((sectors * sector)) /dev/zero >"$bin"
    printf '  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' >>"$cue"
    echo "$sectors"
    exit 0
fi

start=0 n=0
freqs=(440 660 880 550 770 990 330 495 605)
for seconds in "$@"; do
    n=$((n + 1))
    raw="$tmp/t$n.raw"
    sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw "$raw" synth "$seconds" sine "${freqs[$(((n - 1) % 9))]}" gain -6
    size=$(stat -c %s "$raw")
    sectors=$(((size + sector - 1) / sector))
    truncate -s $((sectors * sector)) "$raw"
    cat "$raw" >>"$bin"
    printf '  TRACK %02d AUDIO\n    INDEX 01 %s\n' "$n" "$(msf "$start")" >>"$cue"
    start=$((start + sectors))
    echo "$sectors"
done
