#!/usr/bin/env bash
# The program under Xvfb in namespace A with logging on and a long log beside it (1 GiB
# unless LOG_MB says otherwise); a probe in namespace B asks it for its absence message
# (HUZAI_CHECK) again and again and times each answer: first while idle, then while it
# sends the program MESSAGE_RATE messages a second (2 unless set) for BURST_SECONDS (20
# unless set), each of which the program logs by a rewrite of the whole file. The figure
# is the median answer time during the burst over the median when idle. Then SIGTERM
# ends the program while rewrites are still due, and every confirmed message must be in
# the log when it has ended. The program's resident memory is watched all along: past
# MEMORY_MB (1536 unless set) it is killed and the run fails; its peak is printed.
# Usage: [LOG_MB=N] [MESSAGE_RATE=N] [BURST_SECONDS=N] [MEMORY_MB=N] log_burst_bench.sh TELLWATER2
set -u
source "$(dirname "$0")/../tests/system/netns.sh"
source "$(dirname "$0")/../tests/system/desktop.sh"
PROGRAM="${1:?path of tellwater2}"
LOG_MB="${LOG_MB:-1024}"
RATE="${MESSAGE_RATE:-2}"
BURST="${BURST_SECONDS:-20}"
MEMORY_MB="${MEMORY_MB:-1536}"
command -v python3 >/dev/null || netns_skip "python3 is not installed"
desktop_setup "$PROGRAM"
desktop_xvfb $((BURST + 400))

printf '[Option]\r\nCustomizeLog=1\r\nAnimationMouse=0\r\nEventRecv=0\r\nEventOtherLogin=0\r\n' >"$INI"
python3 - "$LOG" "$LOG_MB" <<'PY'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
entry = ("【メッセージ受信】\r\n\r\n≪日時≫ 2026年01月05日 午前 9時03分07秒\r\n≪送信者≫ 山田太郎<PC-YAMADA01>\r\n"
         "≪受信者≫ 佐藤花子<PC-SATO02>\r\n\r\n会議の資料を共有フォルダに置きました。\r\n確認をお願いします。\r\n"
         + "-" * 80 + "\r\n").encode("cp932")
chunk = entry * (1048576 // len(entry) + 1)
with open(path, "wb") as out:
    for _ in range(mb):
        out.write(chunk[:1048576])
PY
chmod 600 "$LOG"

cat >"$TW_WORK/probe.py" <<'PY'
import socket, statistics, sys, threading, time
own, target = "10.99.0.2", "10.99.0.1"
serial = [0]
lock = threading.Lock()
def packet(message):
    with lock:
        serial[0] += 1
        n = serial[0]
    now = time.time()
    t = time.localtime(now)
    ms = int(now * 1000) % 1000
    pid = "%4d%2d%2d%2d%2d%2d%3d%5d" % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, n % 100000)
    body = (pid + message).encode("cp932")
    return b"\x01" + b"0" + ("%5d" % len(body)).encode() + body + b"\x00"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.bind(("", 51000))
answered = threading.Event()
confirmed = [0]
def receive():
    while True:
        data, _ = s.recvfrom(2048)
        if b"HUZAI_MESSAGE&|" + own.encode() + b"&|Probe&|" in data:
            answered.set()
        elif b"MESSAGE_OK&|" + own.encode() + b"&|TellwaterPeer&|" in data:
            confirmed[0] += 1
threading.Thread(target=receive, daemon=True).start()
check = "TWMESSAGE:HUZAI_CHECK&|%s&|Tellwater2&|%s&|Probe" % (target, own)
def ask(timeout):
    answered.clear()
    start = time.perf_counter()
    s.sendto(packet(check), (target, 51000))
    return (time.perf_counter() - start) * 1000 if answered.wait(timeout) else None
mode = sys.argv[1]
if mode == "ready":
    deadline = time.time() + float(sys.argv[2])
    while time.time() < deadline:
        if ask(0.5) is not None:
            print("ready", flush=True)
            sys.exit(0)
    sys.exit(1)
sent = [0]
stop = threading.Event()
def burst(rate):
    i = 0
    while not stop.is_set():
        i += 1
        t = time.localtime()
        mid = "%2d%2d%3d%5d" % (t.tm_min, t.tm_sec, int(time.time() * 1000) % 1000, i % 100000)
        s.sendto(packet("TWMESSAGE:MESSAGE&|%s&|Tellwater2&|burst&|tw-b&|%s&|TellwaterPeer&|%s&|burst-message-%d"
                        % (target, own, mid, i)), (target, 51000))
        sent[0] += 1
        stop.wait(1.0 / rate)
seconds = float(sys.argv[2])
if mode == "burst":
    threading.Thread(target=burst, args=(float(sys.argv[3]),), daemon=True).start()
times, missed = [], 0
end = time.time() + seconds
while time.time() < end:
    rtt = ask(2.0)
    if rtt is None:
        missed += 1
    else:
        times.append(rtt)
    time.sleep(0.02)  # pacing between checks
stop.set()
time.sleep(0.5)  # the last confirmations on the wire
print("median_ms=%.3f p90_ms=%.3f checks=%d missed=%d sent=%d confirmed=%d" % (
    statistics.median(times) if times else -1, sorted(times)[int(len(times) * 0.9)] if times else -1,
    len(times), missed, sent[0], confirmed[0]), flush=True)
PY

field() { sed -n "s/.* $1=\([0-9.-]*\).*/\1/p;s/^$1=\([0-9.-]*\).*/\1/p" "$2" | head -1; }

# watch_memory PID: kills the command under timeout PID when its resident memory passes
# MEMORY_MB, noting it in over_memory; keeps its high-water mark in peak_kb.
watch_memory() {
    local limit_kb=$((MEMORY_MB * 1024)) child rss hwm
    while kill -0 "$1" 2>/dev/null; do
        child="$(pgrep -P "$1" | head -n 1)"
        if [ -n "$child" ]; then
            rss="$(awk '/^VmRSS/ {print $2}' "/proc/$child/status" 2>/dev/null)"
            hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$child/status" 2>/dev/null)"
            [ -n "$hwm" ] && echo "$hwm" >"$TW_WORK/peak_kb"
            if [ "${rss:-0}" -gt "$limit_kb" ]; then
                echo "$rss" >"$TW_WORK/over_memory"
                kill -KILL "$child"
            fi
        fi
        sleep 0.05
    done
}

bg_in "$TW_WORK/program.out" "$NS_A" tw-a $((BURST + 380)) "$APP/tellwater2"
PROGRAM_PID=$BG_PID
watch_memory "$PROGRAM_PID" &
TW_PIDS+=($!)
netns_run "$NS_B" tw-b 60 python3 "$TW_WORK/probe.py" ready 50 >"$TW_WORK/ready" ||
    netns_fail "the program never answered: $(cat "$TW_WORK/program.out")"
netns_run "$NS_B" tw-b 60 python3 "$TW_WORK/probe.py" idle 10 >"$TW_WORK/idle" || netns_fail "the idle probe failed"
netns_run "$NS_B" tw-b $((BURST + 30)) python3 "$TW_WORK/probe.py" burst "$BURST" "$RATE" >"$TW_WORK/burst" ||
    netns_fail "the burst probe failed"
# Rewrites are still due now: the end must wait for them.
kill -TERM "$PROGRAM_PID"
wait_exit "$PROGRAM_PID" 300
rc=$?
[ -e "$TW_WORK/over_memory" ] && netns_fail "the program's resident memory passed $MEMORY_MB MB"
[ "$rc" -eq 0 ] || netns_fail "the program ended with status $rc: $(cat "$TW_WORK/program.out")"
logged="$(grep -a -c '^burst-message-' "$LOG")"
idle="$(field median_ms "$TW_WORK/idle")"
busy="$(field median_ms "$TW_WORK/burst")"
echo "log: $(du -m "$LOG" | cut -f1) MB, $RATE messages a second for $BURST s"
echo "idle:  $(cat "$TW_WORK/idle")"
echo "burst: $(cat "$TW_WORK/burst")"
awk -v b="$busy" -v i="$idle" 'BEGIN {printf "huzai_check_answer burst_median_ms=%.3f idle_median_ms=%.3f ratio=%.2f\n", b, i, b / i}'
confirmed="$(field confirmed "$TW_WORK/burst")"
echo "messages confirmed=$confirmed logged=$logged"
echo "program peak resident memory: $(($(cat "$TW_WORK/peak_kb" 2>/dev/null || echo 0) / 1024)) MB (bound $MEMORY_MB MB)"
[ "$logged" -ge "$confirmed" ] || netns_fail "confirmed messages are missing from the log"
