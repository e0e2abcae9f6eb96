#!/usr/bin/env bash
# The widgets library leaves background work to the job runner of the models library
# (Support/LatestJob.h): no file under src/Views starts a thread job, owns a thread pool, watches
# a future or keeps a generation counter of its own.
#
# Its folders depend one way: components know neither the shell nor the services the screens
# share, and the shell knows the screens only through the screen base class; the screen factory
# alone names the screens themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
if grep -rnE 'QtConcurrent|QThreadPool|QFutureWatcher|std::thread|[gG]eneration' src/Views; then
  echo "check-views: background work in src/Views must go through LatestJob or runJob" >&2
  exit 1
fi
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Shell|Services)/' src/Views/Components; then
  echo "check-views: src/Views/Components must not include from Shell/ or Services/" >&2
  exit 1
fi
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Screens/' src/Views/Shell \
  | grep -vE '^src/Views/Shell/ScreenFactory\.cpp:|[<"]Screens/ScreenView\.h[>"]'; then
  echo "check-views: only Shell/ScreenFactory.cpp may include a screen; the rest of Shell/ knows Screens/ScreenView.h alone" >&2
  exit 1
fi
