#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, the whole tree instrumented, ASan + UBSan) and
# runs them on their committed seed corpora with libFuzzer's memory limits, so that a picture or
# sound that claims gigabytes is a finding like a crash.
#
# usage: scripts/fuzz.sh smoke [SECONDS]   every target SECONDS (default 30), in parallel; new
#                                          inputs are thrown away. Fails on any finding.
#        scripts/fuzz.sh long SECONDS      every target SECONDS, keeping what they find in
#                                          build/fuzz/long/TARGET; prints executions and coverage.
#                                          Then minimises each corpus (-merge=1) into
#                                          build/fuzz/long/TARGET.min.
#        scripts/fuzz.sh TARGET... -- ARGS one target's binary with the standard options and ARGS.
# Each target gets the dictionaries (fuzz/dict/FORMAT.dict) of the formats it reads.
# Environment: SHOWSAVER_FUZZ_JOBS, how many targets run at once (default: the cores, at most 4);
# SHOWSAVER_FUZZ_TARGETS, the targets to run (default: all); SHOWSAVER_FUZZ_NICE, the niceness
# the targets run at (default 0).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
caller=$PWD
cd "$root"

all_targets="show_fuzz picture_fuzz sound_fuzz show_run_fuzz command_line_fuzz showpack_read_fuzz showpack_extract_fuzz showpack_args_fuzz showrender_inputs_fuzz settings_file_fuzz midi_length_fuzz manifest_fuzz web_show_fuzz"
targets=${SHOWSAVER_FUZZ_TARGETS:-$all_targets}
cores=$(jobs)
parallel=${SHOWSAVER_FUZZ_JOBS:-$((cores < 4 ? cores : 4))}
bin=$root/build/fuzz/fuzz
# The largest picture the player takes needs about 640 MB for its largest block (RGBA rows of
# 160 megapixels); a request beyond 1 GB, or a process beyond 2.5 GB, is a finding, and so is an
# input that takes a minute.
limits=(-malloc_limit_mb=1024 -rss_limit_mb=2560 -timeout=60 -report_slow_units=60
        -print_final_stats=1)
nice_level=${SHOWSAVER_FUZZ_NICE:-0}

# The formats each target reads, by the names of their dictionaries.
formats_of() {
    case $1 in
    show_fuzz | showpack_read_fuzz | showpack_extract_fuzz | web_show_fuzz) echo show png jpeg riff midi ;;
    picture_fuzz) echo png jpeg ;;
    sound_fuzz) echo riff midi ;;
    show_run_fuzz) echo settings show ;;
    command_line_fuzz) echo command_line ;;
    showpack_args_fuzz) echo showpack_args settings setting_words ;;
    showrender_inputs_fuzz) echo showrender_inputs settings ;;
    settings_file_fuzz) echo settings_file settings ;;
    midi_length_fuzz) echo midi ;;
    manifest_fuzz) echo manifest settings setting_words ;;
    *) echo "fuzz: no formats known for $1" >&2; return 1 ;;
    esac
}
dicts=$(mktemp -d)
# The targets that write files make their folders in here (memory-backed where the system has
# it), so that what a target killed by a finding leaves is removed with the rest at the end.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
SHOWSAVER_FUZZ_SANDBOXES=$(mktemp -d "$shm/showsaver-fuzz-run.XXXXXX")
export SHOWSAVER_FUZZ_SANDBOXES
trap 'rm -rf "$dicts" "$SHOWSAVER_FUZZ_SANDBOXES"' EXIT
# dict_of TARGET: a file of the dictionaries of the target's formats.
dict_of() {
    local file=$dicts/$1.dict f
    if [ ! -f "$file" ]; then
        for f in $(formats_of "$1"); do cat "$root/fuzz/dict/$f.dict"; done >"$file"
    fi
    echo "$file"
}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build() {
    # The decoders instrumented too, where their sources can be had; else the system's copies.
    SHOWSAVER_JOBS=${SHOWSAVER_JOBS:-$((cores < 4 ? cores : 4))} \
        "$root/scripts/build-fuzz-deps.sh" "$root/build/fuzz-deps" ||
        echo "fuzz: libpng and libjpeg-turbo not instrumented; the system's copies are used"
    cmake --preset fuzz >/dev/null
    cmake --build build/fuzz -j "$((cores < 4 ? cores : 4))" >/dev/null
}

run_options=()

# run_one TARGET SECONDS CORPUS_DIR ARTIFACT_DIR LOG
run_one() {
    local target=$1 seconds=$2 corpus=$3 artifacts=$4 log=$5
    mkdir -p "$corpus" "$artifacts"
    nice -n "$nice_level" "$bin/$target" "${limits[@]}" -dict="$(dict_of "$target")" \
        "${run_options[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
        "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1
}

# minimise TARGET DIR: the inputs of DIR and the seeds that add coverage, in DIR.min.
minimise() {
    local target=$1 dir=$2
    rm -rf "$dir.min"
    mkdir -p "$dir.min"
    nice -n "$nice_level" "$bin/$target" "${limits[@]}" -merge=1 "$dir.min" "$dir" \
        "$root/fuzz/corpus/$target" >"$dir.merge.log" 2>&1
    printf '%-24s minimised to %s inputs\n' "$target" "$(ls "$dir.min" | wc -l)"
}

# report TARGET LOG ARTIFACT_DIR: one line of figures; answers non-zero on a finding.
report() {
    local target=$1 log=$2 artifacts=$3 execs rate start cov
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    # Coverage once the seeds have run, and at the end.
    start=$(grep 'INITED' "$log" | grep -o 'cov: [0-9]*' | tail -1 | cut -d' ' -f2)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-24s executions %10s  a second %6s  coverage (edges) %6s -> %6s\n' "$target" \
        "${execs:-?}" "${rate:-?}" "${start:-?}" "${cov:-?}"
    if [ -n "$(ls -A "$artifacts" 2>/dev/null)" ] || grep -q -e '^==[0-9]*==ERROR' -e 'fuzz check failed' -e 'runtime error' "$log"; then
        echo "FINDING in $target (log: $log):"
        grep -m5 -e ERROR -e 'fuzz check failed' -e 'runtime error' -e 'Test unit written' "$log" || true
        ls "$artifacts" 2>/dev/null || true
        return 1
    fi
}

# each_target_in_parallel COMMAND ARGS...: COMMAND TARGET ARGS... for every target, $parallel at
# a time; waits for all.
each_target_in_parallel() {
    local command=$1 running=0 t
    shift
    for t in $targets; do
        "$command" "$t" "$@" &
        running=$((running + 1))
        if [ "$running" -ge "$parallel" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
    wait || true
}

# fuzz_one TARGET SECONDS WORK and minimise_in TARGET WORK: one target's run and minimising, with
# its files in WORK.
fuzz_one() { run_one "$1" "$2" "$3/$1" "$3/$1.artifacts" "$3/$1.log"; }
minimise_in() { minimise "$1" "$2/$1"; }

# run_all SECONDS KEEP(0|1): every target, $parallel at a time; fails on any finding.
run_all() {
    local seconds=$1 keep=$2 work status=0 t
    if [ "$keep" = 1 ]; then work=$root/build/fuzz/long; else work=$(mktemp -d); fi
    mkdir -p "$work"
    for t in $targets; do rm -rf "$work/$t.artifacts"; done
    each_target_in_parallel fuzz_one "$seconds" "$work"
    local total=0 e
    for t in $targets; do
        report "$t" "$work/$t.log" "$work/$t.artifacts" || status=1
        e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
        total=$((total + ${e:-0}))
    done
    echo "total executions: $total"
    if [ "$keep" = 1 ]; then each_target_in_parallel minimise_in "$work"; fi
    [ "$keep" = 1 ] || { [ "$status" = 0 ] && rm -rf "$work"; }
    return "$status"
}

case "${1:-}" in
smoke)
    # A fixed seed: the same tree explores the same inputs, so CI's verdict is repeatable (a
    # finding is still a finding); long runs draw a new seed each time.
    run_options=(-seed=20261220)
    build
    run_all "${2:-30}" 0
    ;;
long)
    [ $# -eq 2 ] || { echo "usage: $0 long SECONDS" >&2; exit 2; }
    build
    run_all "$2" 1
    ;;
"" | -h | --help)
    sed -n '2,19p' "$0" >&2
    exit 2
    ;;
*)
    target=$1
    shift
    [ "${1:-}" = "--" ] && shift
    # Files and folders named from where the script was started, whole: a target may work in a
    # folder of its own (showpack_args_fuzz does), where libFuzzer would look for them later.
    args=()
    for a in "$@"; do
        if [ "${a#/}" = "$a" ] && [ -e "$caller/$a" ]; then a=$caller/$a; fi
        args+=("$a")
    done
    build
    nice -n "$nice_level" "$bin/$target" "${limits[@]}" -dict="$(dict_of "$target")" "${args[@]}"
    ;;
esac
