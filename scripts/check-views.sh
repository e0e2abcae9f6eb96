#!/usr/bin/env bash
# The widgets library leaves background work to the job runner of the models library
# (Support/LatestJob.h): no file under src/Views starts a thread job, owns a thread pool, watches
# a future or keeps a generation counter of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
if grep -rnE 'QtConcurrent|QThreadPool|QFutureWatcher|std::thread|[gG]eneration' src/Views; then
  echo "check-views: background work in src/Views must go through LatestJob or runJob" >&2
  exit 1
fi
