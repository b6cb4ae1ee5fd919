#!/bin/busybox sh
# /init of the test machine. Loads the disk drivers, waits for the sg nodes,
# runs realkernelcheck once with the kernel's default sense format and once
# after switching descriptor sense on for each disk, prints one marker line per
# run and an end marker, and powers off.
#
# /realkernel holds: modules/ (in load order), realkernelcheck, disk-count
# (how many sg nodes to wait for) and check-args (the check program's --disk
# arguments, one a line).

/bin/busybox --install -s
export PATH=/bin:/sbin:/usr/bin:/usr/sbin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tracefs tracefs /sys/kernel/tracing || echo "realkernel: tracefs could not be mounted"

# Accelerated variants of some helper modules refuse to load on an emulated
# processor without their instructions; the generic ones stand in for them.
for module in /realkernel/modules/*.ko; do
    insmod "$module" 2>/dev/null || echo "realkernel: not loaded: ${module##*/}"
done

expected=$(cat /realkernel/disk-count)
found=0
tries=0
while [ "$tries" -lt 150 ]; do
    found=$(ls /sys/class/scsi_generic 2>/dev/null | wc -l)
    [ "$found" -ge "$expected" ] && break
    sleep 0.1
    tries=$((tries + 1))
done
echo "realkernel: $found of $expected sg nodes after $tries waits"

# devtmpfs normally creates the nodes; make any that are missing from their
# major:minor numbers.
for class in /sys/class/scsi_generic/sg*; do
    [ -e "$class" ] || continue
    node=/dev/${class##*/}
    [ -c "$node" ] || mknod "$node" c $(cut -d: -f1 "$class/dev") $(cut -d: -f2 "$class/dev")
done

set --
while IFS= read -r arg; do
    set -- "$@" "$arg"
done < /realkernel/check-args

run_phase() {
    echo "realkernel: phase $1"
    timeout -s KILL 90 /realkernel/realkernelcheck --sense "$@"
    echo "REALKERNEL-PHASE $1 EXIT $?"
}

run_phase fixed "$@"

for node in /dev/sg*; do
    [ -c "$node" ] || continue
    sdparm --quiet --set=D_SENSE=1 "$node" || echo "realkernel: sdparm could not set D_SENSE on $node"
    echo "realkernel: $node $(sdparm --quiet --get=D_SENSE "$node")"
done

run_phase descriptor "$@"

echo "REALKERNEL-END"
poweroff -f
