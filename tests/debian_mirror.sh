#!/usr/bin/env bash
# Prints the Debian mirror that apt already uses on this machine (its first
# "…/debian" address, from deb822 .sources or a sources.list), or deb.debian.org.
set -euo pipefail
mirror="$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
          | sed -nE 's/^(URIs:|deb(-src)?( \[[^]]*\])?) *(https?:\/\/[^ ]+\/debian)\/? .*$/\4/p; s/^URIs: *(https?:\/\/[^ ]+\/debian)\/?$/\1/p' \
          | head -n 1 || true)"
echo "${mirror:-http://deb.debian.org/debian}"
