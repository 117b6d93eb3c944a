#!/usr/bin/env bash
# Measures the whole story and its heaviest frames with the real `story` program; it
# prints what it measured and checks nothing (speed targets are read, not asserted).
#   bench/story_speed.sh [BUILD]       (BUILD defaults to build/; needs valgrind)
# 1. The whole autoplayed story headless, without drawing and drawing every frame
#    offscreen, on all cores and on two (taskset -c 0,1): simulated against wall time,
#    and the peak resident memory (/usr/bin/time -v).
# 2. Start-up to the first drawn frame of the title scene, offscreen.
# 3. The heaviest frames (face-washing spray, sketch rubbing, jigsaw drags with the
#    tray): instructions per frame inside the director's frame (callgrind), without and
#    with drawing, from two runs that differ only in the frames measured.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
story="$build/platform/desktop/story"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

run_story() { # label, taskset prefix (may be empty), story options...
    local label="$1" cpus="$2"
    shift 2
    rm -rf "$scratch/w"
    # shellcheck disable=SC2086
    /usr/bin/time -v $cpus "$story" --headless --quiet --writable "$scratch/w" "$@" >"$scratch/out" 2>"$scratch/time"
    local wall rss
    wall=$(grep -o 'Elapsed (wall clock) time.*' "$scratch/time" | awk '{print $NF}')
    rss=$(awk '/Maximum resident/ {print $NF}' "$scratch/time")
    printf '%-34s %s | process %s, peak %d MB\n' "$label" "$(tail -1 "$scratch/out")" "$wall" $((rss / 1024))
}

echo "== the whole story (simulated s / wall s is the speed-up)"
for cpus in "" "taskset -c 0,1"; do
    run_story "no drawing ${cpus:-all cores}" "$cpus" --autoplay --seed 1
    run_story "drawing every frame ${cpus:-all cores}" "$cpus" --autoplay --seed 1 --draw-every-frame
done

echo "== start-up to the title scene's first drawn frame, offscreen (5 runs, wall seconds)"
# Until the frame's file is written; the program's end waits a moment more for the
# demo server's kept-alive connections.
for i in 1 2 3 4 5; do
    rm -rf "$scratch/w" "$scratch/first.png"
    start=$(date +%s.%N)
    "$story" --headless --quiet --writable "$scratch/w" --start MainScene --frames 1 \
        --shot-at "0:$scratch/first.png" >/dev/null 2>&1
    end=$(date +%s.%N)
    written=$(stat -c %.9Y "$scratch/first.png")
    echo "  first frame $(echo "$written - $start" | bc), exit $(echo "$end - $start" | bc)"
done

# Instructions of the director's frames up to `seconds` of a scene played by its script.
instructions() { # scene script seconds [story options]
    local scene="$1" script="$2" seconds="$3"
    shift 3
    rm -rf "$scratch/w" "$scratch/cg"
    # llvmpipe draws on the calling thread with LP_NUM_THREADS=0, so callgrind sees it.
    LP_NUM_THREADS=0 valgrind --tool=callgrind --callgrind-out-file="$scratch/cg" \
        --toggle-collect='engine::Director::mainLoop(float)' \
        --toggle-collect='engine::Renderer::drawScene(engine::Scene*)' \
        --toggle-collect='engine::Renderer::present()' \
        "$story" --headless --quiet --writable "$scratch/w" --seed 1 --start "$scene" \
        --script "$root/scripts/$script" --seconds "$seconds" "$@" >/dev/null 2>&1
    awk '/^summary:/ {print $2}' "$scratch/cg"
}

heavy() { # label scene script from to [story options]
    local label="$1" scene="$2" script="$3" from="$4" to="$5"
    shift 5
    local a b frames
    a=$(instructions "$scene" "$script" "$from" "$@")
    b=$(instructions "$scene" "$script" "$to" "$@")
    frames=$(echo "($to - $from) * 60" | bc)
    printf '%-46s %10.1f k instructions a frame (%s frames)\n' "$label" \
        "$(echo "($b - $a) / $frames / 1000" | bc -l)" "${frames%.*}"
}

echo "== the heaviest frames: the director's frame (callgrind)"
heavy "face-washing spray (0.6-5.4 s)" WashFaceLayer habit_washface.jsonl 0.6 5.4
heavy "sketch rubbing (0.6-5.0 s)" SketchGameLayer sketch.jsonl 0.6 5.0
heavy "jigsaw drags with the tray (4.0-12.0 s)" PuzzleGameLayer puzzle.jsonl 4.0 12.0
echo "== the same frames with their drawing (Renderer::drawScene and the flush, llvmpipe)"
heavy "face-washing spray (2.0-3.0 s), drawn" WashFaceLayer habit_washface.jsonl 2.0 3.0 --draw-every-frame
heavy "sketch rubbing (2.0-3.0 s), drawn" SketchGameLayer sketch.jsonl 2.0 3.0 --draw-every-frame
heavy "jigsaw drags with the tray (6.0-7.0 s), drawn" PuzzleGameLayer puzzle.jsonl 6.0 7.0 --draw-every-frame
