#!/usr/bin/env bash
# The real morva binary, as root and without the simulator, in QEMU guests
# whose IPMI BMC and SMBIOS tables are QEMU's and its firmware's, not ours:
# the in/out port backend, /dev/mem and sysfs PCI against hardware we did
# not write. Three guests boot side by side:
#   kcs   QEMU's BMC behind its ISA KCS interface (0xCA2/0xCA3), a small
#         SMBIOS table below 1 MB (read directly);
#   bt    the same BMC behind the ISA BT interface (0xE4/0xE5), a large
#         SMBIOS table that the firmware puts above 1 MB (mapped);
#   none  no BMC at all.
# Each guest runs its checks from the initramfs /init and reports them on the
# serial console (see build-initramfs.sh); this script judges the reports.
# Usage: test_guest.sh <path of the morva binary>
set -u

bin=${1:?usage: test_guest.sh <morva binary>}
if [[ ! -x $bin ]]; then
  echo "FAIL: $bin is not an executable"
  exit 1
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# MORVA_VM_CACHE lets several build trees share one downloaded kernel.
cache=${MORVA_VM_CACHE:-$(dirname "$bin")/vm-cache}
boot_seconds=300

work=$(mktemp -d /tmp/morva-vm-XXXXXX) || exit 1
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

passed=0
failed=0
pass() {
  echo "PASS: $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
finish() {
  echo "$passed passed, $failed failed"
  [[ $failed -eq 0 ]]
  exit
}

if ! kernel=$(bash "$here/prepare.sh" "$cache" | tail -n 1) || [[ ! -r $kernel ]]; then
  fail "prepare.sh could not provide QEMU, busybox, cpio or the guest kernel (see its messages above)"
  finish
fi
if ! bash "$here/build-initramfs.sh" "$work/initrd.gz" "$bin"; then
  fail "the initramfs could not be built"
  finish
fi

# boot <kind> <further QEMU arguments...>: starts a guest in the background,
# bounded in time; its console goes to $work/<kind>.log.
boot() {
  local kind=$1
  shift
  timeout -k 10 "$boot_seconds" qemu-system-x86_64 \
    -accel tcg -machine pc,smbios-entry-point-type=32 -m 256M \
    -nographic -nodefaults -monitor none -serial "file:$work/$kind.log" -no-reboot \
    -kernel "$kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 morva.case=$kind" \
    "$@" </dev/null >"$work/$kind.qemu" 2>&1 &
  pids+=($!)
}

# OEM strings that make the SMBIOS table too large for the firmware's
# F-segment, so it is placed above 1 MB.
long=$(printf 'morva-vm-oem-string-%.0s' {1..6})
big_table=()
for i in 1 2 3 4 5 6; do big_table+=(-smbios "type=11,value=$i-$long"); done

boot kcs \
  -smbios type=0,date=05/18/2009 -smbios "type=1,product=morva guest,version=1.0" -smbios type=2,product=VMBOARD-KCS \
  -device ipmi-bmc-sim,id=bmc0,device_rev=3,fwrev1=1,fwrev2=0x40,mfg_id=0x012345,product_id=0x6789 \
  -device isa-ipmi-kcs,bmc=bmc0
boot bt \
  -smbios type=0,date=05/17/2009 -smbios "type=2,product=QT4B-M2(C)" "${big_table[@]}" \
  -device ipmi-bmc-sim,id=bmc0,device_rev=5,fwrev1=1,fwrev2=0x3f,mfg_id=0xabcd,product_id=0x1234 \
  -device isa-ipmi-bt,bmc=bmc0
boot none \
  -smbios type=0,date=01/02/2010 -smbios "type=1,product=QZ Server,version=QT4B-D12" -smbios type=2,product=VMBOARD-NONE

declare -A boot_rc
kinds=(kcs bt none)
for i in "${!kinds[@]}"; do
  wait "${pids[$i]}"
  boot_rc[${kinds[$i]}]=$?
done
pids=()

# Splits a guest's console log into <run>.rc, <run>.out and <run>.err files
# under $work/<kind>/.
parse() {
  local kind=$1 dir=$work/$1 f base
  mkdir -p "$dir"
  tr -d '\r' <"$work/$kind.log" 2>/dev/null | awk -v dir="$dir" '
    /^@@CHECK [a-z0-9_]+ [0-9]+$/ { name = $2; print $3 > (dir "/" name ".rc"); close(dir "/" name ".rc"); next }
    /^@@OUT / && name != "" { print substr($0, 7) >> (dir "/" name ".out64"); next }
    /^@@ERR / && name != "" { print substr($0, 7) >> (dir "/" name ".err64"); next }
    /^@@DONE / { name = ""; next }
    /^@@INFO smbios-entry / { print substr($0, 21) > (dir "/smbios-entry"); next }
    /^@@ALL-DONE$/ { print "" > (dir "/all-done") }'
  for f in "$dir"/*.rc; do
    [[ -e $f ]] || continue
    base=${f%.rc}
    : >"$base.out"
    : >"$base.err"
    [[ -e $base.out64 ]] && base64 -d <"$base.out64" >"$base.out"
    [[ -e $base.err64 ]] && base64 -d <"$base.err64" >"$base.err"
  done
}

# The guest and run under judgement, and what that run printed.
K=
RUN=
got=
load() {
  got=$(
    cat "$work/$K/$RUN.$1" 2>/dev/null
    printf x
  )
  got=${got%x}
}
rc_is() { [[ $(cat "$work/$K/$RUN.rc") == "$1" ]]; }
out_is() { load out && [[ $got == "$1" ]]; }
out_has() { load out && [[ $got == *"$1"* ]]; }
out_lacks() { load out && [[ $got != *"$1"* ]]; }
out_starts() { load out && [[ $got == "$1"* ]]; }
out_ends() { load out && [[ $got == *"$1" ]]; }
err_empty() { [[ ! -s $work/$K/$RUN.err ]]; }

# One stream of a run, line ends shown as "$" (cat -A).
show_stream() {
  cat -A "$1" | sed 's/^/| /'
  [[ -s $1 && $(tail -c 1 "$1" | od -An -c | tr -d ' ') != '\n' ]] && printf '\n(no line end)\n'
}
show() {
  echo "---- guest $K, run '$RUN', exit code $(cat "$work/$K/$RUN.rc"); stdout ----"
  show_stream "$work/$K/$RUN.out"
  echo "---- stderr ----"
  show_stream "$work/$K/$RUN.err"
  echo "----"
}

# expect <run> <description> <test...>: the test judges that run.
expect() {
  RUN=$1
  local what=$2
  shift 2
  if [[ ! -e $work/$K/$RUN.rc ]]; then
    fail "$K: $what (the guest never reported the run '$RUN')"
  elif "$@"; then
    pass "$K: $what"
  else
    fail "$K: $what"
    show
  fi
}

# The exit code "-xx ver" must give for the firmware revision bytes in its
# dump: bytes 5 and 6 of the response, the 3rd and 4th on the data line.
ver_rc_from_dump() {
  local r1 r2 v
  read -r _ _ r1 r2 _ < <(grep -A1 '^Response Buf => ' "$work/$K/$RUN.out" | sed -n 2p)
  [[ $r1 =~ ^[0-9A-F]{2}$ && $r2 =~ ^[0-9A-F]{2}$ ]] || return 1
  v=$(((64 * 0x$r1 + 0x$r2) % 256))
  if ((v >= 0x80)); then echo 0; else echo 2; fi
}
ver_rc_matches_dump() {
  local want
  want=$(ver_rc_from_dump) && rc_is "$want"
}

# The help of board "QT4B-M2(C)": the closing lines follow the account
# lines at once, with no LAN1 lines and no page prompt.
one_page_help() {
  out_lacks "<Press any key" && out_lacks "_lan1" &&
    out_has $'MORVA -user_password new_user_password\nMORVA -sol_baud'
}
one_refusal_line() {
  [[ $(wc -l <"$work/$K/$RUN.err") -eq 1 ]] && grep -q "no access to the I/O ports" "$work/$K/$RUN.err"
}

# Address of the SMBIOS structure table in the "_SM_" entry point (offset
# 0x18, 32-bit little-endian), as the guest kernel saw it.
smbios_table_address() {
  local -a b
  read -r -a b <"$work/$K/smbios-entry" 2>/dev/null || return 1
  [[ ${#b[@]} -ge 28 && ${b[0]}${b[1]}${b[2]}${b[3]} == 5f534d5f ]] || return 1
  echo $((0x${b[27]}${b[26]}${b[25]}${b[24]}))
}
table_below_1m() {
  local a
  a=$(smbios_table_address) && ((a < 0x100000))
}
table_above_1m() {
  local a
  a=$(smbios_table_address) && ((a >= 0x100000))
}

# A guest that did not finish is reported with the end of its console.
guest_finished() {
  local kind=$1
  if [[ -e $work/$kind/all-done ]]; then
    pass "$kind: the guest ran every check and powered off"
    return 0
  fi
  if [[ ${boot_rc[$kind]} -eq 124 || ${boot_rc[$kind]} -eq 137 ]]; then
    fail "$kind: the guest did not finish within $boot_seconds s"
  else
    fail "$kind: the guest stopped before its checks were done (QEMU exit code ${boot_rc[$kind]})"
  fi
  echo "---- QEMU ----"
  sed 's/^/| /' "$work/$kind.qemu"
  echo "---- end of the guest console ----"
  tr -d '\r' <"$work/$kind.log" 2>/dev/null | tail -n 40 | cat -v | sed 's/^/| /'
  echo
  echo "----"
  return 1
}

# Every run ended by itself, none by the guest's time limit: the SMI gate
# writes at 0xCD6/0xCD7 go to nothing on this chipset and must not hang.
runs_ended() {
  local f rc
  if ! compgen -G "$work/$1/*.rc" >/dev/null; then
    fail "$1: the guest reported no run at all"
    return
  fi
  for f in "$work/$1"/*.rc; do
    rc=$(cat "$f")
    if [[ $rc -eq 124 || $rc -ge 128 ]]; then
      fail "$1: run '$(basename "$f" .rc)' was stopped by the time limit or a signal (exit code $rc)"
      return
    fi
  done
  pass "$1: every run ended by itself (SMI gate ports unmapped here)"
}

no_interface=$'Can\'t find PCI SMIC base address\nCan\'t find SMIC/KCS/BT inteface for IPMI\n'

# --- KCS guest ---------------------------------------------------------------
K=kcs
parse $K
guest_finished $K
board=$'Detect MotherBoard    -> (VMBOARD-KCS)\nDetect KCS Interface\n'
# QEMU's Get Device ID: device 0x20, revision 3, firmware 01 40, IPMI 2.0,
# support bits 0x07 (its own), manufacturer 0x012345 and product 0x6789
# low byte first.
devid=$'Response Buf => 1C 01 00\n                20 03 01 40 02 07 45 23-01 89 67 '
runs_ended $K
expect kcs_app_01 "start-up names the SMBIOS type 2 board, then finds KCS" out_starts "$board"
expect kcs_app_01 "-kcs app 01 prints the base, the request and QEMU's Get Device ID answer" \
  out_is "${board}KCS base = 0xca2, 0xca3"$'\nRequest  Buf => 18 01 \n'"$devid"$'\n'
expect kcs_app_01 "-kcs app 01 exits 0" rc_is 0
expect kcs_app_01 "-kcs app 01 prints nothing on stderr" err_empty
expect kcs_ver "-kcs ver prints the request and the answer, the last line left open" \
  out_is "${board}"$'Request  Buf => 18 01 \n'"$devid"
expect kcs_ver "-kcs ver exits by the firmware revision bytes printed (01 40: 0)" ver_rc_matches_dump
expect kcs_app_7f "an unknown command shows the BMC's completion code" \
  out_has $'Request  Buf => 18 7F \nResponse Buf => 1C 7F C1\n'
expect kcs_app_7f "an unknown command ends with the failure line" out_ends $'\nIPMI command fail ! Ccode C1! \n'
expect kcs_app_7f "an unknown command exits 1" rc_is 1
expect release_date "-release_date prints nothing of its own" out_is "$board"
expect release_date "-release_date exits 0 for 05/18/2009" rc_is 0
expect help "-h prints the help box" \
  out_starts "${board}"$'\n\n\n+-------------------------------------------------------+\n| VOLK Baseboard Control Unit Utility 4.27 Help Menu    |\n'
expect help "-h on this board pages after the LAN1 lines" \
  out_has $'MORVA -user_password new_user_password\n\n\r\n<Press any key to see the next page> <ESC key to break>\r\n'
expect help "-h with input at its end goes on to the second page" out_ends $'MORVA -sel -clear\n'
expect help "-h exits 0" rc_is 0
expect nobody "without root: one line on stderr that port access was refused" one_refusal_line
expect nobody "without root: the BMC is out of reach, as if absent" out_ends "$no_interface"
expect nobody "without root: exit code 1" rc_is 1
RUN=
if table_below_1m; then pass "$K: the SMBIOS table lies below 1 MB (read directly)"; else
  fail "$K: the SMBIOS table should lie below 1 MB; entry point: $(cat "$work/$K/smbios-entry" 2>/dev/null)"
fi

# --- BT guest ----------------------------------------------------------------
K=bt
parse $K
guest_finished $K
board=$'Detect MotherBoard    -> (QT4B-M2(C))\nDetect BT Interface\n'
# QEMU's BMC answers with device ID 0x20 whatever its device_id property
# says, so only the other fields differ from the KCS guest's.
devid=$'Response Buf => 1C 01 00\n                20 05 01 3F 02 07 CD AB-00 34 12 '
runs_ended $K
expect bt_app_01 "start-up reads the board from a table above 1 MB, then finds BT" out_starts "$board"
expect bt_app_01 "-bt app 01 prints the request and QEMU's Get Device ID answer" \
  out_is "${board}"$'Request  Buf => 18 01 \n'"$devid"$'\n'
expect bt_app_01 "-bt app 01 exits 0" rc_is 0
expect bt_app_01 "-bt app 01 prints nothing on stderr" err_empty
expect bt_ver "-bt ver prints the request and the answer" out_is "${board}"$'Request  Buf => 18 01 \n'"$devid"
expect bt_ver "-bt ver exits by the firmware revision bytes printed (01 3F: 2)" ver_rc_matches_dump
expect release_date "-release_date exits 1 for 05/17/2009" rc_is 1
expect help "-h on QT4B-M2(C) is one page without the LAN1 lines" one_page_help
expect help "-h on QT4B-M2(C) ends with the closing lines" out_ends $'MORVA -sel -clear\n'
expect help "-h exits 0" rc_is 0
RUN=
if table_above_1m; then pass "$K: the SMBIOS table lies above 1 MB (mapped through /dev/mem)"; else
  fail "$K: the SMBIOS table should lie above 1 MB; entry point: $(cat "$work/$K/smbios-entry" 2>/dev/null)"
fi

# --- guest without a BMC -----------------------------------------------------
K=none
parse $K
guest_finished $K
startup=$'Detect MotherBoard    -> (VMBOARD-NONE)QZ Server \n'"$no_interface"
runs_ended $K
expect no_bmc "no BMC: the board, the PCI SMIC search, the failure line and nothing else" out_is "$startup"
expect no_bmc "no BMC: exit code 1, no help" rc_is 1
expect no_bmc_menu "no BMC and no arguments: the same, and no screen drawn" out_is "$startup"
expect no_bmc_menu "no BMC and no arguments: exit code 1" rc_is 1

finish
