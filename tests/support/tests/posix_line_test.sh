#!/bin/sh
# The posix line: only the posix/ folders include headers of Linux and its
# libraries, so that a port adds folders beside them and changes nothing
# else. Every C++ file of the sources outside a posix/ folder is checked.
#   posix_line_test.sh SOURCE_DIR
set -u
cd "$1" || exit 1
headers='unistd\|fcntl\|sys/\|linux/\|signal\|spawn\|dirent\|dlfcn\|elf\|pwd\|poll\|systemd/\|libudev\|libmount\|blkid\|fuse'
found=$(find app bench cli libs tests -path '*/posix' -prune -o \( -name '*.cpp' -o -name '*.h' \) \
  -exec grep -Hn "^[[:space:]]*#[[:space:]]*include[[:space:]]*<\($headers\)" {} +)
if [ -n "$found" ]; then
  echo "FAIL Linux headers outside posix/:"
  echo "$found"
  exit 1
fi
echo "ok   posix-line"
