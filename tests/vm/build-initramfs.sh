#!/usr/bin/env bash
# Builds the guest's initramfs: a static busybox, the morva binary with the
# shared libraries it loads, and an /init that runs the checks of one guest
# kind and powers the machine off.
#
# The kind comes from the kernel command line (morva.case=kcs|bt|none). Each
# check's exit code and output go to the serial console as marked lines:
#   @@CHECK <name> <exit code>
#   @@OUT <base64 of stdout>   (one line per base64 line)
#   @@ERR <base64 of stderr>
#   @@DONE <name>
# and "@@ALL-DONE" once every check has run. base64 keeps the output exact:
# the console's line discipline turns "\n" into "\r\n", and morva prints
# "\r" of its own.
# Usage: build-initramfs.sh <output file> <morva binary>
set -u

out=${1:?usage: build-initramfs.sh <output file> <morva binary>}
bin=${2:?usage: build-initramfs.sh <output file> <morva binary>}

die() {
  echo "build-initramfs: $*" >&2
  exit 1
}

[[ -x $bin ]] || die "$bin is not an executable"
[[ -x /bin/busybox ]] || die "no /bin/busybox (run prepare.sh)"
command -v cpio >/dev/null 2>&1 || die "no cpio (run prepare.sh)"

root=$(mktemp -d /tmp/morva-initramfs-XXXXXX) || die "cannot create a temporary directory"
trap 'rm -rf "$root" "$out.tmp"' EXIT

mkdir -p "$root"/{bin,sbin,usr/bin,etc,proc,sys,dev,tmp,root} || die "cannot lay out $root"
# mktemp made the directory private; in the guest it is / and must be open
# to the unprivileged user.
chmod 755 "$root"
chmod 1777 "$root/tmp"
cp /bin/busybox "$root/bin/busybox" || die "cannot copy busybox"

# The binary without its debug sections keeps the archive small; the code is
# the same.
strip -o "$root/usr/bin/morva" "$bin" 2>/dev/null || cp "$bin" "$root/usr/bin/morva" || die "cannot copy $bin"
chmod 755 "$root/usr/bin/morva"

# Every library ldd resolves, and the loader, under the same path as on the
# host, so the binary runs unchanged.
libs=$(ldd "$bin" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}') ||
  die "ldd failed on $bin"
for lib in $libs; do
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib" || die "cannot copy $lib"
done

printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/tmp:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"

cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Kernel messages would land in the middle of the marked lines.
echo 1 >/proc/sys/kernel/printk

kind=
for word in $(cat /proc/cmdline); do
  case $word in morva.case=*) kind=${word#morva.case=} ;; esac
done

# run <name> <command...>: runs it with no input, bounded in time (a healthy
# run takes well under a second; a dead interface costs seconds per wait).
run() {
  name=$1
  shift
  timeout -k 5 40 "$@" </dev/null >/tmp/out 2>/tmp/err
  rc=$?
  echo "@@CHECK $name $rc"
  base64 /tmp/out | sed 's/^/@@OUT /'
  base64 /tmp/err | sed 's/^/@@ERR /'
  echo "@@DONE $name"
}

# Where the firmware put the SMBIOS structure table ("_SM_" entry point:
# address at offset 0x18), so the host can tell which /dev/mem path ran.
echo "@@INFO kernel $(uname -r)"
ls -l /dev/mem | sed 's/^/@@INFO /'
if [ -r /sys/firmware/dmi/tables/smbios_entry_point ]; then
  echo "@@INFO smbios-entry $(od -An -tx1 -v /sys/firmware/dmi/tables/smbios_entry_point | tr -s ' \n' '  ')"
fi
grep -i -e ipmi -e kcs -e 'ca[0-9a-f]' /proc/ioports | sed 's/^/@@INFO ioport /'

case $kind in
  kcs)
    run kcs_app_01 morva -kcs app 01
    run kcs_ver morva -kcs ver
    run kcs_app_7f morva -kcs app 7f
    run release_date morva -release_date
    run help morva -h
    run nobody su -s /bin/sh nobody -c 'exec morva -kcs app 01'
    ;;
  bt)
    run bt_app_01 morva -bt app 01
    run bt_ver morva -bt ver
    run release_date morva -release_date
    run help morva -h
    ;;
  none)
    run no_bmc morva -h
    run no_bmc_menu morva
    ;;
  *)
    echo "@@INFO unknown guest kind '$kind'"
    ;;
esac
echo "@@ALL-DONE"
sync
poweroff -f
INIT
chmod 755 "$root/init"

(cd "$root" && find . -print0 | LC_ALL=C sort -z | cpio --null -o -H newc -R 0:0 --quiet) | gzip -1 >"$out.tmp" ||
  die "cannot write the archive"
mv "$out.tmp" "$out" || die "cannot write $out"
