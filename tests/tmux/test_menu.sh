#!/usr/bin/env bash
# The menu on a real terminal, used as a person would: the binary runs on the
# simulated server inside a detached tmux pane; keys go in with send-keys and
# the screen is read back with capture-pane.
# Usage: test_menu.sh <path of the morva binary>
set -u

bin=${1:?usage: test_menu.sh <morva binary>}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
dir=$(mktemp -d /tmp/morva-tmux-XXXXXX)
socket="morva-menu-$$"
session=menu
unset TMUX

tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen
  echo "----------------"
  failures=$((failures + 1))
}
screen() { tm capture-pane -p -t "$session" 2>/dev/null; }
line() { screen | sed -n "$(($1 + 1))p"; }

# Waits (at most about 10 s) until the screen shows the text.
wait_for() {
  local i
  for i in $(seq 1 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw: $1"
  return 1
}
# Waits until the text is gone from the screen.
wait_gone() {
  local i
  for i in $(seq 1 100); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "still showing: $1"
  return 1
}
expect_line() {
  local got
  got=$(line "$1")
  [[ "$got" == "$2" ]] || fail "row $1 is '$got', expected '$2'"
}
# A row inside the main window: the text, blanks, the right border.
expect_inside() {
  local got
  got=$(line "$1")
  [[ "$got" == "$2"*"║" && "${got#"$2"}" =~ ^\ *║$ ]] || fail "row $1 is '$got', expected '$2' in the main window"
}
keys() {
  tm send-keys -t "$session" "$@"
}

# Starts the binary in a pane of the given size (and terminal type); the
# wrapper records the exit code and the terminal mode before and after, then
# stays for reading.
start() {
  local columns=$1 rows=$2 term=${3:-screen-256color}
  cat >"$dir/run.sh" <<RUN
stty -g >"$dir/stty.before"
MORVA_SIM="$dir/state.json" MORVA_SIM_CLOCK=wall "$bin"
echo \$? >"$dir/rc"
stty -g >"$dir/stty.after"
printf 'AFTER-EXIT\n'
sleep 120
RUN
  rm -f "$dir/rc"
  tm new-session -d -s "$session" -x "$columns" -y "$rows" \
    "env TERM=$term LANG=C.UTF-8 LC_ALL=C.UTF-8 bash $dir/run.sh"
}
wait_exit() {
  local i
  for i in $(seq 1 100); do
    [[ -s "$dir/rc" ]] && { cat "$dir/rc"; return 0; }
    sleep 0.1
  done
  echo timeout
}
cursor_shown() { tm display -p -t "$session" '#{cursor_flag}'; }
# The run ends with the exit code, and the terminal is back as it was:
# cleared (only the wrapper's line shows), its modes restored, the cursor on.
expect_clean_exit() {
  local want=$1 how=$2 rc shown
  rc=$(wait_exit)
  [[ "$rc" == "$want" ]] || fail "$how: exit code $rc, expected $want"
  wait_for "AFTER-EXIT"
  shown=$(screen | grep -v '^$')
  [[ "$shown" == "AFTER-EXIT" ]] || fail "$how: screen after exit not clean: $(printf '%q' "$shown")"
  cmp -s "$dir/stty.before" "$dir/stty.after" || fail "$how: terminal modes not restored"
  [[ $(cursor_shown) == 1 ]] || fail "$how: cursor still hidden"
  tm kill-session -t "$session"
}
# The menu refuses the terminal with exit code 1 and says why.
expect_refusal() {
  local how=$1 reason=$2 rc
  rc=$(wait_exit)
  [[ "$rc" == 1 ]] || fail "$how: exit code $rc, expected 1"
  # Lines joined where the message wrapped.
  tm capture-pane -p -J -t "$session" | grep -qF -- "needs a terminal of at least 80x25 on standard input and output: $reason." ||
    fail "$how: no message saying: $reason"
  tm kill-session -t "$session"
}

# --- the menu, walked through ---------------------------------------------
start 80 25

# The About box stands as a splash for two seconds over the main screen.
wait_for "MORVA Setup Utility"
wait_for "Version 4.00  Build 0027"
wait_gone "MORVA Setup Utility"

expect_line 0 "                  VOLK Board Supervision Facility Setup Menu"
expect_line 1 "   Initial    View    Set    Monitor    Help"
expect_line 2 "╔$(printf '═%.0s' $(seq 1 78))╗"
expect_line 3 "║$(printf ' %.0s' $(seq 1 78))║"
expect_line 22 "╚$(printf '═%.0s' $(seq 1 78))╝"
expect_line 23 " ↑↓►◄: Select Menu  ESC: Exit  Up/Down                                      KCS"
# The first title is highlighted red on green, the rest of the bar blue on cyan.
colour_bar=$(tm capture-pane -p -e -t "$session" | sed -n 2p)
[[ "$colour_bar" == *"31m"*"42m  Initial  "*"34m"*"46m  View"* ]] || fail "menu bar colours: $(printf '%q' "$colour_bar")"
# The title is light cyan on black: a bright foreground.
colour_title=$(tm capture-pane -p -e -t "$session" | sed -n 1p)
[[ "$colour_title" == *"96m"*"40m"*"VOLK Board"* ]] || fail "title colours: $(printf '%q' "$colour_title")"
[[ $(cursor_shown) == 0 ]] || fail "the cursor shows on the menu"

# A resize redraws: shrunk, the pane loses the rows and columns past 60x20;
# grown back, the menu has drawn them again.
tm resize-window -t "$session" -x 60 -y 20
sleep 0.3
tm resize-window -t "$session" -x 80 -y 25
wait_for "Select Menu"
expect_line 2 "╔$(printf '═%.0s' $(seq 1 78))╗"
expect_line 22 "╚$(printf '═%.0s' $(seq 1 78))╝"
expect_line 23 " ↑↓►◄: Select Menu  ESC: Exit  Up/Down                                      KCS"

# View opens its pull-down under its title.
keys Right Down
wait_for "│ BMC SEL  │"
expect_line 2 "╔═══════════╒══════════╕═══════════════════════════════════════════════════════╗"
expect_line 4 "║           │ BMC SDR  │                                                       ║"
expect_line 6 "║           └──────────┘                                                       ║"

# Sideways to Help with the pull-down open, then its Help item.
keys Right Right Right
wait_for "│ About │"
wait_gone "│ BMC SEL  │"
keys Enter
wait_for "┌ Initial"
expect_inside 5 "║ │ ├─ Clear SEL       : Clear System Event Log"
keys Down
wait_for "┌ Monitor"
expect_inside 11 "║   └─ About           : MORVA Utility Version"
keys Up
wait_for "┌ Initial"
keys Down
wait_for "┌ Monitor"
keys Down
wait_for "┌ Initial"

# Esc leaves help (the pull-down is back), Esc closes it, Esc leaves.
keys Escape
wait_gone "┌ Initial"
wait_for "│ About │"
keys Escape
wait_gone "│ About │"
expect_line 23 " ↑↓►◄: Select Menu  ESC: Exit  Up/Down                                      KCS"
# The terminal's quit key is an ordinary key on the menu, which ignores it.
keys 'C-\'
sleep 0.3
[[ ! -e "$dir/rc" ]] || fail "Ctrl-\\ ended the menu"
expect_line 1 "   Initial    View    Set    Monitor    Help"
keys Escape
expect_clean_exit 0 "Esc"

# --- interrupted ------------------------------------------------------------
# Ctrl-C in the menu ends the run through the exit hooks: terminal restored.
start 80 25
wait_for "Select Menu"
wait_gone "MORVA Setup Utility"
keys C-c
expect_clean_exit 130 "Ctrl-C"

# --- terminals the menu cannot use ----------------------------------------
start 70 20
expect_refusal "small terminal" "this terminal is 70x20"
start 80 25 dumb
expect_refusal "dumb terminal" 'the terminal type "dumb" cannot move the cursor'

# --- no terminal at all ---------------------------------------------------
out=$(MORVA_SIM="$dir/state.json" MORVA_SIM_CLOCK=wall "$bin" </dev/null 2>&1)
rc=$?
[[ "$rc" == 1 ]] || { echo "FAIL: without a terminal: exit code $rc, expected 1"; failures=$((failures + 1)); }
[[ "$out" == *"needs a terminal of at least 80x25"* ]] ||
  { echo "FAIL: without a terminal: $(printf '%q' "$out")"; failures=$((failures + 1)); }

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "menu in tmux: all checks passed"
