#!/bin/sh
# Runs a test binary in a network namespace of its own, joined by a veth pair to
# a second namespace for the RTSP server, both with a multicast route: a server
# on the same host as its multicast client holds the group port itself.
# Usage: unshare -n multicast_netns.sh <test binary> <gtest args...>
set -e
ip link set lo up
unshare -n sleep 120 &
holder=$!
trap 'kill $holder 2>/dev/null' EXIT
sleep 0.2
ip link add mc0 type veth peer name mc1
ip link set mc1 netns $holder
ip addr add 10.77.0.1/24 dev mc0
ip link set mc0 up
ip route add 224.0.0.0/4 dev mc0
nsenter -t $holder -n sh -c 'ip link set lo up && ip addr add 10.77.0.2/24 dev mc1 && ip link set mc1 up && ip route add 224.0.0.0/4 dev mc1'
export RTSPTEST_SERVER_NS=$holder RTSPTEST_SERVER_ADDR=10.77.0.2
"$@"
