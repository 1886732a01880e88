#!/usr/bin/env bash
# `cmake --install` into a staging folder: both programs, the help page where the help
# command looks, the desktop entry (desktop-file-validate), the hicolor icons, the
# AppStream metainfo (appstreamcli validate), both man pages (man without warnings), and
# the ufw profile and firewalld service of the UDP port.
# Usage: check_install.sh BUILD-DIR
set -u
BUILD="${1:?the build folder}"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
DESTDIR="$stage" cmake --install "$BUILD" --prefix /usr >"$stage.log" 2>&1 || { cat "$stage.log"; fail "cmake --install failed"; }
rm -f "$stage.log"
u="$stage/usr"
id=net.example.tellwater2
for f in bin/tellwater2 bin/tellwater-peer; do [ -x "$u/$f" ] || fail "$f is missing"; done
[ -f "$u/share/tellwater2/help/index.html" ] || fail "the help page is missing"
[ -f "$u/share/applications/$id.desktop" ] || fail "the desktop entry is missing"
[ -f "$u/share/metainfo/$id.metainfo.xml" ] || fail "the metainfo is missing"
[ -f "$u/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "the scalable icon is missing"
for s in 16 22 24 32 48 64 128 256; do
    png="$u/share/icons/hicolor/${s}x${s}/apps/$id.png"
    [ -f "$png" ] || fail "the ${s}px icon is missing"
    # PNG header: width and height as big-endian words at bytes 16 to 23.
    size="$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')"
    [ "$size" = "${s}x${s}" ] || fail "the ${s}px icon is $size"
done
grep -q '^Icon='"$id"'$' "$u/share/applications/$id.desktop" || fail "the desktop entry names another icon"
for k in 'Name\[ja\]=' 'Comment\[ja\]=' 'Categories=.*Network;.*InstantMessaging;' 'Keywords='; do
    grep -q "^$k" "$u/share/applications/$id.desktop" || fail "the desktop entry lacks $k"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$u/share/applications/$id.desktop" || fail "desktop-file-validate"
    echo "desktop-file-validate: clean"
else
    echo "note: desktop-file-validate is not installed" >&2
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$u/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
else
    echo "note: appstreamcli is not installed" >&2
fi
for page in tellwater2 tellwater-peer; do
    f="$u/share/man/man1/$page.1.gz"
    [ -f "$f" ] || fail "the man page $page(1) is missing"
    if command -v man >/dev/null; then
        warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$f" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "man $page: $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$f" 2>/dev/null | grep -q -- '--version' ||
            fail "man $page does not describe --version"
    fi
done
[ -f "$u/share/doc/tellwater2/copyright" ] || fail "the copyright file is missing"
# The firewalls' descriptions of the UDP port: a ufw application profile and a firewalld service.
ufw="$stage/etc/ufw/applications.d/tellwater2"
[ -f "$ufw" ] || fail "the ufw application profile is missing"
awk -F= '
    /^\[/ { sections++; if ($0 != "[Tellwater2]") bad = "section " $0; next }
    /^(title|description)=./ { seen[$1] = 1; next }
    $1 == "ports" { seen["ports"] = 1; if ($2 != "51000/udp") bad = "ports " $2; next }
    /^[[:space:]]*$/ { next }
    { bad = "line " $0 }
    END {
        if (sections != 1) bad = bad " sections " sections
        if (!seen["title"] || !seen["description"] || !seen["ports"]) bad = bad " missing keys"
        if (bad != "") { print bad; exit 1 }
    }' "$ufw" || fail "the ufw application profile is malformed"
firewalld="$u/lib/firewalld/services/tellwater2.xml"
[ -f "$firewalld" ] || fail "the firewalld service is missing"
python3 - "$firewalld" <<'PY' || fail "the firewalld service is malformed"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ports = [(p.get("protocol"), p.get("port")) for p in root.findall("port")]
assert root.tag == "service", root.tag
assert (root.findtext("short") or "").strip(), "no short name"
assert (root.findtext("description") or "").strip(), "no description"
assert ports == [("udp", "51000")], ports
PY
echo "firewall descriptions: ufw profile and firewalld service for 51000/udp"
echo "check_install: every file in place and valid"
