#!/bin/sh
# Frame times of the desktop window during a 10-second walk through the living room, at 750 x 1624
# pixels (375 x 812 points at zoom 2), on a virtual display: the app's own --report-frames.
#   bench/desktop-frames.sh BUILD [ZOOM [VANTRI OPTIONS...]]
# e.g. bench/desktop-frames.sh build 2 --camera-resolution 0 for the room at the window's own
# resolution.
# Needs xvfb-run and xdotool (scripts/deps.txt). On Mesa's llvmpipe set LP_NUM_THREADS to the
# cores the renderer may use.
set -eu
BUILD=${1:?usage: bench/desktop-frames.sh BUILD [ZOOM [VANTRI OPTIONS...]]}
ZOOM=${2:-2}
shift $(( $# < 2 ? $# : 2 ))
EXTRA=""
for a in "$@"; do EXTRA="$EXTRA '$(printf %s "$a" | sed "s/'/'\\\\''/g")'"; done
VANTRI=$(cd "$BUILD" && pwd)/app/vantri
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home"
cat > "$WORK/walk.sh" <<SCRIPT
#!/bin/sh
"$VANTRI" --home "$WORK/home" --zoom $ZOOM $EXTRA --report-frames > "$WORK/report.txt" 2> "$WORK/err.txt" &
PID=\$!
W=\$(timeout 30 xdotool search --sync --name '^Vantri' | head -1)
sleep 3
xdotool mousemove --window "\$W" 100 100 click 1
sleep 1
xdotool keydown w; sleep 3; xdotool keyup w
xdotool keydown d; sleep 2; xdotool keyup d
xdotool keydown s; sleep 3; xdotool keyup s
xdotool keydown a; sleep 2; xdotool keyup a
kill -TERM \$PID
wait \$PID
SCRIPT
xvfb-run -a -s "-screen 0 1700x1900x24" sh "$WORK/walk.sh"
cat "$WORK/report.txt"
