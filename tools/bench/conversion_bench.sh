#!/bin/sh
# Times the whole code-page conversion of a large office against a plain copy
# of the same directory tree, and prints both, their ratio and the peak
# memory of the conversion. Run by hand on a Release build; not a test.
#
#   tools/bench/conversion_bench.sh [BUILD_DIR [WORK_DIR]] [--rerun] [--big | --many-small | make-sample options]
#
# BUILD_DIR (default "build") holds "make-sample" and "modyfikator". WORK_DIR
# (default: a new temporary directory, removed at the end; a directory given
# is kept, holding "office", the generated installation, "copy", the
# converted copy, and "scratch") must not exist yet or be empty. Both may be
# left out, the options coming first ("conversion_bench.sh --many-small");
# a directory named like an option is given as "./--name".
#
# The office: "--big" (the default) gives 40 firms, 36 months each, 300
# records per table, about 950 MB (1.9 GB with the index files of its
# tables). "--many-small" gives the same office with 30 records a table
# ("--firms 40 --months 36 --records 30"): some 17,000 tables and 45,000
# index files of about 7 KB each (430 MB), where the cost a file counts more
# than the bytes. Any other options go to make-sample as they are.
#
# Steps: generate the installation (data version the tool accepts, code page
# Mazovia), add the index files of its tables (see below; INDEX_FILES=0 in
# the environment leaves them out) and flush it to disk; copy it with
# "cp -r" and flush the copy,
# timed; run "modyfikator" headless (standard input from /dev/null) in that
# copy, which converts every table there, timed including a final flush.
# Nothing is deleted between the copy and the conversion: on some file
# systems many files deleted a moment before slow down the creation of new
# ones, which would distort either figure.
#
# "--rerun" then also times the run that finishes an interrupted conversion:
# another copy of the office ("killed" in WORK_DIR) is converted until the
# journal records half of its tables ("intent" entries against "before"
# ones), the process is killed there (SIGKILL), and the next run in that
# copy is timed as the conversion is, against the plain copy. With strace
# installed (and FLUSH_COUNTS=0 not in the environment) the uninterrupted
# conversion and the rerun are run under it, which counts their calls of
# fsync, fdatasync and syncfs.
#
# Goal: the conversion takes at most 1.6 times as long as the copy on either
# preset, and its peak memory (at most 64 MB) does not grow with the size of
# the office; the rerun, which converts the half left and rebuilds the index
# files of the other half, takes about as long as the conversion and makes no
# more flushes.
set -eu

# Up to two directories first, then the options; "--rerun" taken out of them.
build=build
work=
case ${1:-} in -*) ;; ?*) build=$1; shift ;; esac
case ${1:-} in -*) ;; ?*) work=$1; shift ;; esac
rerun=0
n=$#
for arg do
  if [ "$arg" = --rerun ]; then rerun=1; else set -- "$@" "$arg"; fi
done
shift "$n"
[ $# -eq 0 ] && set -- --big
[ "$*" = --many-small ] && set -- --firms 40 --months 36 --records 30

build=$(cd -- "$build" && pwd)
for tool in make-sample modyfikator; do
  [ -x "$build/$tool" ] || { echo "no $build/$tool: build the project first" >&2; exit 2; }
done

keep=1
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/conversion-bench.XXXXXX")
  keep=0
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -z "$(ls -A "$work")" ] || { echo "$work is not empty" >&2; exit 2; }
[ $keep -eq 1 ] || trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

echo "generating: make-sample $*"
"$build/make-sample" "$work/office" "$@"
if [ "${INDEX_FILES:-1}" = 1 ]; then
  # An office in use has the index files of its tables; the generator writes
  # only those of the configuration. A first conversion of a scratch copy
  # makes them (of the same sizes), and they are put beside the tables.
  echo "adding the index files of the tables (INDEX_FILES=0 leaves them out)"
  cp -r "$work/office" "$work/scratch"
  (cd "$work/scratch" && "$build/modyfikator" < /dev/null > /dev/null)
  (cd "$work/scratch" && find . -iname '*.ntx' -exec cp -n --parents -t "$work/office/" {} +)
fi
sync
# Files deleted a moment before slow down the making of new ones on some
# file systems (ext4 without a journal looks past inodes freed in the last
# half minute): the scratch copy is removed only at the end, and the first
# measurement waits that long after the generation.
sleep 35

start=$(now)
cp -r "$work/office" "$work/copy"
sync
copy=$(elapsed "$start" "$(now)")
echo "plain copy (cp -r + sync): $copy s"

# Peak memory: GNU time when it is there, else a small getrusage wrapper.
report="$work/conversion.time"
if [ -x /usr/bin/time ] && /usr/bin/time -v true >/dev/null 2>&1; then
  measure() { /usr/bin/time -v -o "$report" "$@"; }
  peak() { awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$report"; }
else
  wrapper="$work/peak-rss"
  cat > "$wrapper.c" <<'EOF'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  pid_t pid = fork();
  if (pid == 0) { execvp(argv[2], argv + 2); _exit(127); }
  int status = 0;
  waitpid(pid, &status, 0);
  struct rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  FILE* f = fopen(argv[1], "w");
  if (f) { fprintf(f, "%ld\n", ru.ru_maxrss); fclose(f); }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
EOF
  cc -O2 -o "$wrapper" "$wrapper.c"
  measure() { "$wrapper" "$report" "$@"; }
  peak() { cat "$report"; }
fi

# With --rerun, the flushes of a run counted by strace (into NAME.flushes)
# when it is there.
counts=0
if [ $rerun -eq 1 ] && [ "${FLUSH_COUNTS:-1}" = 1 ] && command -v strace > /dev/null 2>&1; then counts=1; fi
flushes() { awk '$NF ~ /^(fsync|fdatasync|syncfs)$/ { printf "%s%s %s", sep, $4, $NF; sep = ", " }' "$1"; }

# Runs modyfikator in directory $1, timed with the final flush into the
# variable "took"; the screen goes to $work/$2.screen.
run_modyfikator() {
  start=$(now)
  status=0
  if [ $counts -eq 1 ]; then
    (cd "$1" && measure strace -f -c -e trace=fsync,fdatasync,syncfs -o "$work/$2.flushes" "$build/modyfikator" \
      < /dev/null > "$work/$2.screen") || status=$?
  else
    (cd "$1" && measure "$build/modyfikator" < /dev/null > "$work/$2.screen") || status=$?
  fi
  sync
  took=$(elapsed "$start" "$(now)")
  [ $status -eq 0 ] || { echo "modyfikator ended with $status (screen in $work/$2.screen)" >&2; keep=1; trap - EXIT; exit 1; }
  if [ -e "$1/konwersja.jrn" ]; then
    echo "the run did not finish the conversion (journal left; screen in $work/$2.screen)" >&2
    trap - EXIT
    exit 1
  fi
}

run_modyfikator "$work/copy" conversion
conversion=$took
echo "conversion (modyfikator + sync): $conversion s"
echo "ratio conversion / copy: $(awk -v a="$conversion" -v b="$copy" 'BEGIN { printf "%.2f", a / b }')"
echo "peak memory of the conversion: $(peak) kB"
[ $counts -eq 0 ] || echo "flushes of the conversion: $(flushes "$work/conversion.flushes")"

if [ $rerun -eq 1 ]; then
  cp -r "$work/office" "$work/killed"
  sync
  # The files the conversion above deleted at its end must not slow down
  # this one's new files (see above).
  sleep 35
  # Killed once the journal has the intents of half of the tables it listed.
  (cd "$work/killed" && exec "$build/modyfikator" < /dev/null > "$work/killed.screen") &
  pid=$!
  journal="$work/killed/konwersja.jrn"
  seen=0
  while :; do
    if [ -f "$journal" ]; then
      seen=1
      listed=$(grep -c '^[0-9a-f]* B ' "$journal" || true)
      intents=$(grep -c '^[0-9a-f]* I ' "$journal" || true)
      [ "$intents" -gt 0 ] && [ $((intents * 2)) -ge "$listed" ] && break
    elif [ $seen -eq 1 ] || ! kill -0 $pid 2> /dev/null; then
      echo "the conversion to be killed ended before half of its tables" >&2
      exit 1
    fi
    sleep 0.02
  done
  kill -9 $pid
  wait $pid 2> /dev/null || true
  sync
  echo "killed with $intents of $listed tables recorded"
  sleep 35
  run_modyfikator "$work/killed" rerun
  echo "rerun after the kill (modyfikator + sync): $took s"
  echo "ratio rerun / copy: $(awk -v a="$took" -v b="$copy" 'BEGIN { printf "%.2f", a / b }')"
  echo "peak memory of the rerun: $(peak) kB"
  [ $counts -eq 0 ] || echo "flushes of the rerun: $(flushes "$work/rerun.flushes")"
fi
echo "office: $(du -sh "$work/office" | cut -f1), $(find "$work/office" -type f | wc -l) files"
