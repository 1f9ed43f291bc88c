#!/usr/bin/env bash
# The peer run of scripts/bench --peers: 1,000 one-step jobs enqueued into K5Serv's queue of
# 1,000 tasks through SubmitTask (bench/tools/submit_client: one connection, waiting for each
# reply, then pipelined), beside the same number of jobs given to task-spooler's tsp and to at
# from their command lines. As figures beside them, one fresh process per job on every side:
# scripts/submit against tsp, at and nq, each from its own command line. The peers come from
# Debian packages for this run only: those that were not installed before are purged
# afterwards, and an atd started here is stopped again.
#
#   bench/peer_run.sh BUILD_DIR
set -euo pipefail
build_dir=$1
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PEER_JOBS:-1000}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
scratch=$(mktemp -d -t keldroma-peers.XXXXXX)
added=()
atd_pid=
tsp_started=

cleanup() {
  if [ -n "$tsp_started" ]; then TS_SOCKET=$scratch/tsp.socket tsp -K >/dev/null 2>&1 || true; fi
  # nq's jobs run on in the background, each after the one before.
  if [ -d "$scratch/nq" ]; then NQDIR=$scratch/nq timeout 60 nq -w >/dev/null 2>&1 || true; fi
  # Jobs of this run that atd has not run yet.
  if [ -s "$scratch/at.log" ]; then
    sed -n 's/^job \([0-9]*\) at .*/\1/p' "$scratch/at.log" | xargs -r atrm 2>/dev/null || true
  fi
  if [ -n "$atd_pid" ]; then "${sudo_cmd[@]}" kill "$atd_pid" 2>/dev/null || true; fi
  if [ ${#added[@]} -gt 0 ]; then
    echo "Purging ${added[*]}" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -q "${added[@]}" >/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

for package in task-spooler at nq; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    added+=("$package")
  fi
done
if [ ${#added[@]} -gt 0 ]; then
  echo "Installing for this run only: ${added[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${added[@]}" >/dev/null
fi
if ! pgrep -x atd >/dev/null; then
  "${sudo_cmd[@]}" atd
  for _ in $(seq 50); do [ -s /run/atd.pid ] && break; sleep 0.1; done
  atd_pid=$(cat /run/atd.pid)
fi

now_ns() { date +%s%N; }
per_job_ms() { awk -v ns="$1" -v jobs="$jobs" 'BEGIN { printf "%.3f", ns / jobs / 1e6 }'; }

echo "running submit_client" >&2
"$build_dir/bin/submit_client" "$jobs" "$root/scripts/submit" >"$scratch/submit.tsv"

# tsp keeps its server and the jobs' output in this run's folder.
export TS_SOCKET=$scratch/tsp.socket TMPDIR=$scratch
tsp_started=1
start=$(now_ns)
for _ in $(seq "$jobs"); do tsp true >/dev/null; done
tsp_ns=$(($(now_ns) - start))

start=$(now_ns)
for _ in $(seq "$jobs"); do echo true | at now 2>>"$scratch/at.log"; done
at_ns=$(($(now_ns) - start))

# nq keeps its job files in this run's folder.
mkdir "$scratch/nq"
start=$(now_ns)
for _ in $(seq "$jobs"); do NQDIR=$scratch/nq nq -q true; done
nq_ns=$(($(now_ns) - start))

{
  cat "$scratch/submit.tsv"
  printf 'tsp true\t%s\t\n' "$(per_job_ms "$tsp_ns")"
  printf 'echo true | at now\t%s\t\n' "$(per_job_ms "$at_ns")"
  printf 'nq true\t%s\t\n' "$(per_job_ms "$nq_ns")"
} | awk -F'\t' -v jobs="$jobs" '
  BEGIN {
    printf "== peer run: %d one-step jobs into a queue of 1,000 tasks\n", jobs
    printf "%-40s %16s %20s\n", "enqueued by", "wall ms per job", "server CPU ms per job"
  }
  { printf "%-40s %16.3f %20s\n", $1, $2, $3 == "" ? "-" : sprintf("%.3f", $3); wall[$1] = $2 }
  END {
    pipelined = wall["SubmitTask, pipelined"]; waiting = wall["SubmitTask, waiting for each reply"]
    tsp = wall["tsp true"]; at = wall["echo true | at now"]
    printf "\npipelined / tsp          %8.2f   <= 1 %s\n", pipelined / tsp, pipelined <= tsp ? "ok" : "MISSED"
    printf "waiting for replies / at %8.2f   <= 1 %s\n", waiting / at, waiting <= at ? "ok" : "MISSED"
    # A fresh process per job on every side, each from its own command line: figures only.
    submit = wall["scripts/submit, one process per job"]
    printf "\none process per job: scripts/submit / tsp %.2f, / at %.2f, / nq %.2f\n", submit / tsp, submit / at, submit / wall["nq true"]
  }'
