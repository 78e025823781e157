#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test but the package test (which installs the
# package on this machine: .ci/run runs it); exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE package
