#!/bin/sh
# Runs a test binary in a network namespace of its own whose loopback carries
# multicast, so that group traffic never leaves the test.
# Usage: unshare -n multicast_netns.sh <test binary> <gtest args...>
set -e
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
exec "$@"
