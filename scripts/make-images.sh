#!/usr/bin/env bash
# Renders the embedded pictures ui/images/png/*.png from their SVG sources in
# ui/images/src/, each at its base size (NAME.png) and, for high-density
# screens, at twice that size (NAME@2x.png, Qt's naming). Run by hand after
# editing an SVG; the PNGs are committed and the build does not run this.
#
# Re-running is safe and gives the same files: a PNG is only replaced when its
# rendering changed, and every result is checked to be 8-bit RGBA at the
# expected size.
set -euo pipefail
cd "$(dirname "$0")/../ui/images"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "make-images.sh: rsvg-convert not found; install the Debian package librsvg2-bin" \
         "(apt-get install librsvg2-bin)" >&2
    exit 1
fi

# name  base-size  render-2x
PICTURES="
36 16 yes
37 16 yes
38 24 yes
39 24 yes
40 24 yes
41 24 yes
42 24 yes
43 24 yes
44 24 yes
45 16 yes
46 16 yes
47 16 yes
48 16 yes
49 16 yes
51 32 yes
52 16 yes
53 32 yes
54 32 yes
app-16 16 yes
app-32 32 yes
app-48 48 yes
app-256 256 no
"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p png

# Prints "WIDTH HEIGHT BITDEPTH COLOURTYPE" from a PNG's IHDR chunk.
png_header() {
    od -An -tu1 -j16 -N10 "$1" | awk '{
        printf "%d %d %d %d\n", $1*16777216 + $2*65536 + $3*256 + $4,
                               $5*16777216 + $6*65536 + $7*256 + $8, $9, $10 }'
}

# render SOURCE SIZE OUTPUT
render() {
    local out=$3 got
    rsvg-convert --format=png --width="$2" --height="$2" --output="$tmp/out.png" "$1"
    got=$(png_header "$tmp/out.png")
    if [[ $got != "$2 $2 8 6" ]]; then
        echo "make-images.sh: $out came out as '$got' (width height depth colour-type)," \
             "expected '$2 $2 8 6' (8-bit RGBA)" >&2
        exit 1
    fi
    if cmp -s "$tmp/out.png" "$out"; then
        return
    fi
    mv "$tmp/out.png" "$out"
    echo "wrote ui/images/$out"
}

count=0
while read -r name size hidpi; do
    [[ -n $name ]] || continue
    src=src/$name.svg
    if [[ ! -f $src ]]; then
        echo "make-images.sh: missing source ui/images/$src" >&2
        exit 1
    fi
    render "$src" "$size" "png/$name.png"
    count=$((count + 1))
    if [[ $hidpi == yes ]]; then
        render "$src" $((size * 2)) "png/$name@2x.png"
        count=$((count + 1))
    fi
done <<<"$PICTURES"

for svg in src/*.svg; do
    name=$(basename "$svg" .svg)
    if ! grep -q "^$name " <<<"$PICTURES"; then
        echo "make-images.sh: warning: $svg is not in the picture table and was not rendered" >&2
    fi
done

echo "$count pictures up to date in ui/images/png"
