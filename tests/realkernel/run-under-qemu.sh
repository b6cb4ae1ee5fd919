#!/usr/bin/env bash
# Runs realkernelcheck against a real Linux kernel: boots the newest installed
# Debian kernel under QEMU (no KVM needed) with two emulated disks on the PIIX
# IDE controller, runs the check program in the guest once with the kernel's
# default sense format and once with descriptor sense, reads the serial console
# and fails unless both runs pass.
#
# Usage: run-under-qemu.sh PATH_TO_REALKERNELCHECK
set -euo pipefail

check=${1:?usage: run-under-qemu.sh PATH_TO_REALKERNELCHECK}
here=$(cd "$(dirname "$0")" && pwd)
boot_limit=180  # seconds for the whole virtual machine run

# The disks as QEMU reports them. The second serial and model fill their
# IDENTIFY fields exactly (20 and 40 characters); the first ones are padded.
disk_serials=("RKSERIAL0001" "RKSERIAL000000000002")
disk_models=("Emulated Disk A" "Emulated Disk B of forty characters 0002")

fail() {
    echo "run-under-qemu: $*" >&2
    exit 1
}

for tool in qemu-system-x86_64 sdparm cpio gzip modprobe ldd timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
[ -x /bin/busybox ] || fail "/bin/busybox is missing (package busybox-static)"
[ -x "$check" ] || fail "no check program at $check"

modules=(ata_piix sd_mod sg)

# The module files a kernel needs, dependencies first; fails when one is missing.
module_files() {
    local version=$1 m
    for m in "${modules[@]}"; do
        modprobe -S "$version" --show-depends "$m" 2>/dev/null || return 1
    done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }'
}

# The newest kernel whose image is readable and whose modules are installed.
kernel=""
for image in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
    version=${image#/boot/vmlinuz-}
    [ -r "$image" ] && [ -f "/lib/modules/$version/modules.dep" ] || continue
    module_files "$version" >/dev/null || continue
    kernel=$image
    break
done
[ -n "$kernel" ] || fail "no kernel in /boot with readable image and modules for ${modules[*]} (package linux-image-amd64)"
echo "run-under-qemu: kernel $version"

work=$(mktemp -d "${TMPDIR:-/tmp}/realkernel.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,proc,sys,dev,tmp,realkernel/modules}

# A program and the shared libraries it loads, each at the path the host has.
copy_with_libraries() {
    local program=$1 target=$2 lib
    install -D -m 755 "$program" "$root$target"
    for lib in $(ldd "$program" | awk '/=> \// { print $3 } /^[[:space:]]*\// { print $1 }'); do
        [ -e "$root$lib" ] || install -D -m 755 "$(readlink -f "$lib")" "$root$lib"
    done
}

cp /bin/busybox "$root/bin/busybox"
copy_with_libraries "$check" /realkernel/realkernelcheck
copy_with_libraries "$(command -v sdparm)" /usr/bin/sdparm
install -m 755 "$here/guest-init.sh" "$root/init"

n=0
while read -r file; do
    n=$((n + 1))
    base=$(basename "$file")
    out=$root/realkernel/modules/$(printf '%02d' "$n")-${base%%.ko*}.ko
    case $file in
        *.ko.xz) xz -dc "$file" >"$out" ;;
        *.ko.zst) zstd -qdc "$file" >"$out" ;;
        *.ko.gz) gzip -dc "$file" >"$out" ;;
        *.ko) cp "$file" "$out" ;;
        *) fail "unknown module file $file" ;;
    esac || fail "cannot unpack $file (xz-utils or zstd missing?)"
done < <(module_files "$version")

echo "${#disk_serials[@]}" >"$root/realkernel/disk-count"
drive_options=()
for i in "${!disk_serials[@]}"; do
    printf '%s\n' --disk "${disk_serials[$i]}" "${disk_models[$i]}" >>"$root/realkernel/check-args"
    truncate -s 64M "$work/disk$i.img"
    drive_options+=(-drive "file=$work/disk$i.img,if=none,id=disk$i,format=raw"
                    -device "ide-hd,drive=disk$i,bus=ide.0,unit=$i,serial=${disk_serials[$i]},model=${disk_models[$i]}")
done

(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

console=$work/console.log
start=$SECONDS
status=0
timeout --kill-after=10 "$boot_limit" qemu-system-x86_64 \
    -machine pc -accel tcg -m 512 -smp 1 -nodefaults -display none -no-reboot \
    -serial "file:$console" \
    -kernel "$kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 loglevel=1 panic=-1 rdinit=/init" \
    "${drive_options[@]}" >"$work/qemu.log" 2>&1 || status=$?
echo "run-under-qemu: the machine ran $((SECONDS - start)) s (QEMU exit status $status)"

echo "---------------- serial console ----------------"
tr -d '\r' <"$console" 2>/dev/null || true
echo "------------------------------------------------"

[ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "the machine did not finish within $boot_limit s"
if [ "$status" -ne 0 ]; then
    cat "$work/qemu.log" >&2
    fail "QEMU failed"
fi
grep -q "REALKERNEL-END" "$console" || fail "the guest stopped before its end marker"
failed=0
for phase in fixed descriptor; do
    if grep -q "REALKERNEL-PHASE $phase EXIT 0" "$console"; then
        echo "run-under-qemu: $phase sense: passed"
    else
        echo "run-under-qemu: $phase sense: FAILED" >&2
        failed=1
    fi
done
[ "$failed" -eq 0 ] || fail "a phase failed; see the checks marked FAIL above"
echo "run-under-qemu: both phases passed"
