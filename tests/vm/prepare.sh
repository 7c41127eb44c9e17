#!/usr/bin/env bash
# Makes sure the guest tests have what they need: QEMU, a static busybox and
# cpio on the host, and a Debian guest kernel in a cache directory. The kernel
# package is only downloaded and unpacked there, never installed on the host.
# Quiet when everything is already in place; loud and non-zero when something
# cannot be had.
# Usage: prepare.sh <cache directory>
# Prints the path of the guest kernel on its last line.
set -u

cache=${1:?usage: prepare.sh <cache directory>}

say() { echo "prepare: $*" >&2; }
die() {
  say "$*"
  exit 1
}

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo -n "$@"
  else
    die "need root (or sudo) for: $*"
  fi
}

updated=0
apt_update_once() {
  [[ $updated -eq 1 ]] && return 0
  say "apt-get update"
  as_root apt-get update -qq -o DPkg::Lock::Timeout=120 >/dev/null || die "apt-get update failed"
  updated=1
}

have_qemu() { [[ -x /usr/bin/qemu-system-x86_64 ]]; }
# The guest has no libraries of its own for busybox: it must be the static one.
have_busybox() { [[ -x /bin/busybox ]] && ! ldd /bin/busybox >/dev/null 2>&1; }
have_cpio() { command -v cpio >/dev/null 2>&1; }

missing=()
have_qemu || missing+=(qemu-system-x86)
have_busybox || missing+=(busybox-static)
have_cpio || missing+=(cpio)
if [[ ${#missing[@]} -gt 0 ]]; then
  apt_update_once
  say "installing ${missing[*]}"
  log=$(mktemp /tmp/morva-prepare-XXXXXX)
  if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=120 "${missing[@]}" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    die "could not install ${missing[*]}"
  fi
  rm -f "$log"
fi
have_qemu || die "qemu-system-x86_64 is still missing"
have_busybox || die "/bin/busybox is missing or not the static build"
have_cpio || die "cpio is still missing"

# The guest kernel: the newest vmlinuz already unpacked in the cache, or the
# one of Debian's current amd64 kernel package, fetched into a private
# directory of the cache and moved into place whole.
mkdir -p "$cache/boot" || die "cannot create $cache"
newest_kernel() { ls -1 "$cache"/boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1; }
kernel_package() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'; }
kernel=$(newest_kernel)
if [[ -z $kernel ]]; then
  image=$(kernel_package)
  if [[ -z $image ]]; then
    apt_update_once
    image=$(kernel_package)
  fi
  [[ -n $image ]] || die "no linux-image package for amd64 is known to apt"
  say "downloading $image into $cache (not installed on the host)"
  dl=$(mktemp -d "$cache/download.XXXXXX") || die "cannot create a directory in $cache"
  trap 'rm -rf "$dl"' EXIT
  if ! (cd "$dl" && apt-get download -q "$image:amd64" >log 2>&1); then
    apt_update_once
    (cd "$dl" && apt-get download -q "$image:amd64" >log 2>&1) || {
      tail -n 20 "$dl/log" >&2
      die "could not download $image"
    }
  fi
  deb=$(ls -1 "$dl"/linux-image-*.deb 2>/dev/null | head -n 1)
  [[ -n $deb ]] || die "the download of $image left no package in $dl"
  # Only the kernel is taken out of the package; the guest loads no modules.
  mkdir "$dl/root"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dl/root" --wildcards './boot/vmlinuz-*' ||
    die "could not unpack boot/vmlinuz-* from $deb"
  for k in "$dl"/root/boot/vmlinuz-*; do
    [[ -f $k ]] || die "$deb holds no boot/vmlinuz-*"
    mv "$k" "$cache/boot/" || die "cannot move $k into $cache/boot"
  done
  kernel=$(newest_kernel)
fi
[[ -r $kernel ]] || die "guest kernel $kernel is not readable"
echo "$kernel"
