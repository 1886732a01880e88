# Shared by the desktop tests (source it after desktop.sh): typing Japanese with xdotool.
# xdotool binds a spare key code for each character a keyboard map lacks, and a busy
# client may read a key before it has seen the new map, so a character can go missing.
# type_checked CLIPBOARD_TOOL TEXT: replaces the focused line edit's text by TEXT and
# reads it back through the clipboard (Ctrl+A, Ctrl+C), typing again until it is right.
type_checked() {
    local clipboard="$1" text="$2" attempt got
    for attempt in 1 2 3 4 5; do
        inA xdotool key ctrl+a
        inA xdotool type --delay 40 "$text"
        sleep 0.2
        inA xdotool key ctrl+a ctrl+c
        sleep 0.2
        got="$(inA "$clipboard")"
        [ "$got" = "$text" ] && return 0
        echo "note: typed '$text', the field holds '$got' (attempt $attempt)" >&2
    done
    return 1
}
