#!/usr/bin/env bash
# The widgets library leaves background work to the job runner of the models library
# (Support/LatestJob.h): no file under src/Views starts a thread job, owns a thread pool, watches
# a future or keeps a generation counter of its own.
#
# The models library runs its background work through the same runners, whose home is
# src/Models/Support: no other file there starts a thread job, owns a pool or counts generations
# by hand. Two exceptions, by name: the live reader's own thread (it blocks on the FIFO for a whole
# capture, so it would hold a pool thread for as long) and the admin prompt on Qt's global pool
# (the job pool's threads run at a lower priority, which the helper it starts would inherit).
# Nothing outside Support/ puts work on the job pool itself (JobPool::run): a job that bypasses the
# runners has no owner to hear its end or its failure, and no runner waits for what it borrows.
# A runner says what its jobs borrow with a named option (Borrows::members), never a bare bool.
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
models_exceptions='^src/Models/Support/|^src/Models/Live/Privileged\.cpp:[0-9]+:.*QtConcurrent|^src/Models/Live/(LiveMonitor|LiveReaderThread)\.(h|cpp):[0-9]+:.*std::thread'
if grep -rnE --include='*.h' --include='*.cpp' 'QtConcurrent|QThreadPool|QFutureWatcher|std::thread|[gG]eneration|m_attempt' src/Models \
  | grep -vE "$models_exceptions"; then
  echo "check-views: background work in src/Models must go through Support/ (LatestJob, runJob, JobList)," \
    "apart from the live reader's thread and the admin prompt" >&2
  exit 1
fi
if grep -rnE --include='*.h' --include='*.cpp' 'JobPool::(run|Task)' src | grep -vE '^src/Models/Support/'; then
  echo "check-views: only src/Models/Support may put work on the job pool; use LatestJob, runJob, JobList" \
    "or destroyInBackground" >&2
  exit 1
fi
if grep -rnE --include='*.h' --include='*.cpp' '(LatestJob<.*>|JobList)[^;]*[{(][^;]*,[[:space:]]*(true|false)[[:space:]]*[})]' src; then
  echo "check-views: say what a runner's jobs borrow with Borrows::, not a bare bool" >&2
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
