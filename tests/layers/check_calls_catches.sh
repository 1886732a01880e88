#!/usr/bin/env bash
# The run-time call check must fail on each kind of upward call it is there for, and
# pass the same small tree without it; otherwise a change to the check could leave it
# passing everything. Usage: check_calls_catches.sh CHECK_SCRIPT
set -u
check="${1:?check_calls.sh}"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

# A lower layer with a callable global, a hook setter and a window global typed by
# its interface; a higher layer that uses them as it should.
make_tree() {
    rm -rf "$tree"/*
    mkdir -p "$tree/ui" "$tree/shell"
    cat >"$tree/ui/Hooks.h" <<'CODE'
#include <functional>
namespace tw {
class THost {};
using TSink = std::function<void(int)>;
extern std::function<bool(int)>
    Opener;
struct THooks {
    std::function<void()> Show;
};
extern THooks Links;
void SetSink(TSink sink);
extern THost* MainForm;
}  // namespace tw
CODE
    printf 'namespace tw {\nstd::function<bool(int)> Opener = [](int) { return true; };\n}\n' >"$tree/ui/Hooks.cpp"
    printf 'namespace tw {\nvoid Use() { Opener(1); }\n}\n' >"$tree/shell/Main.cpp"
}

expect() {
    local want="$1" what="$2"
    local out
    out="$(bash "$check" "$tree" 2>&1)"
    local rc=$?
    if [ "$want" = pass ] && [ "$rc" -ne 0 ]; then
        echo "FAIL: $what: the check refused a clean tree: $out"
        exit 1
    fi
    if [ "$want" = fail ] && [ "$rc" -eq 0 ]; then
        echo "FAIL: $what: the check passed it"
        exit 1
    fi
    echo "ok: $what"
}

make_tree
expect pass "a tree without upward calls"

make_tree
printf 'namespace tw {\nvoid Fill() { Opener = [](int) { return false; }; }\n}\n' >>"$tree/shell/Main.cpp"
expect fail "a std::function global filled in by a higher layer"

make_tree
printf 'namespace tw {\nvoid Fill() { tw::Links.Show = [] {}; }\n}\n' >>"$tree/shell/Main.cpp"
expect fail "a member of a struct of callables filled in by a higher layer"

make_tree
printf 'namespace tw {\nvoid Fill() { SetSink([](int) {}); }\n}\n' >>"$tree/shell/Main.cpp"
expect fail "a hook setter of a lower layer called by a higher one"

make_tree
printf 'namespace tw {\nclass TMainForm;\nvoid Down() { auto* f = static_cast<TMainForm*>(MainForm); }\n}\n' >>"$tree/shell/Main.cpp"
expect fail "a static_cast of the main window's interface to the main window"

make_tree
printf 'namespace tw {\nclass TMainForm;\nvoid Down() { auto* f = (TMainForm*)tw::MainForm; }\n}\n' >>"$tree/shell/Main.cpp"
expect fail "a C-style cast of the main window's interface"

make_tree
mkdir -p "$tree/tests"
printf 'namespace tw {\nvoid Seam() { Opener = [](int) { return false; }; SetSink(nullptr); }\n}\n' >"$tree/tests/Seam.cpp"
expect pass "tests replacing the seams"
