# Sourced by fixture scripts (POSIX sh): queues ffmpeg jobs and runs them as one
# ffmpeg with many inputs and outputs. Starting ffmpeg costs more processor time
# than decoding or making a small test stream, and each output of one run is the
# same as a run of its own.
#
#   ffbatch_input [input options...] FILE      a new input
#   ffbatch_output [output options...] FILE    an output of the last input's streams
#   ffbatch_run                                 runs the queue and empties it
#
# Every input must end by itself (a lavfi source bounded in its graph): ffmpeg goes
# on reading an endless input after the outputs it feeds have their frames.
ffbatch_args=
ffbatch_inputs=0

ffbatch_quote() {
    printf "'%s' " "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

ffbatch_input() {
    for a in "$@"; do
        [ $# -eq 1 ] && ffbatch_args="$ffbatch_args-i "
        ffbatch_args="$ffbatch_args$(ffbatch_quote "$a")"
        shift
    done
    ffbatch_inputs=$((ffbatch_inputs + 1))
}

ffbatch_output() {
    ffbatch_args="$ffbatch_args-map $((ffbatch_inputs - 1)) "
    for a in "$@"; do
        ffbatch_args="$ffbatch_args$(ffbatch_quote "$a")"
    done
}

ffbatch_run() {
    [ "$ffbatch_inputs" -gt 0 ] || return 0
    eval "ffmpeg -nostdin -hide_banner -loglevel error -y $ffbatch_args"
    ffbatch_args=
    ffbatch_inputs=0
}
