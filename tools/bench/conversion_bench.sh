#!/bin/sh
# Times the whole code-page conversion of a large office against a plain copy
# of the same directory tree, and prints both, their ratio and the peak
# memory of the conversion. Run by hand on a Release build; not a test.
#
#   tools/bench/conversion_bench.sh [BUILD_DIR [WORK_DIR [--many-small | make-sample options]]]
#
# BUILD_DIR (default "build") holds "make-sample" and "modyfikator". WORK_DIR
# (default: a new temporary directory, removed at the end; a directory given
# is kept, holding "office", the generated installation, "copy", the
# converted copy, and "scratch") must not exist yet or be empty. make-sample options default
# to "--big": 40 firms, 36 months each, 300 employees per firm, about 950 MB
# (1.9 GB with the index files of its tables). "--many-small" instead gives
# the shape of an office that keeps years of monthly tables: the same firms
# and months with 30 records a table ("--firms 40 --months 36 --records
# 30"), some 17,000 tables and 45,000 index files of about 7 KB each
# (430 MB), where the cost a file counts more than the bytes.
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
# Goal: the conversion takes at most 1.6 times as long as the copy on either
# preset, and its peak memory (at most 64 MB) does not grow with the size of
# the office.
set -eu

build=${1:-build}
work=${2:-}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
[ $# -eq 0 ] && set -- --big
[ "$*" = --many-small ] && set -- --firms 40 --months 36 --records 30

build=$(cd "$build" && pwd)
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

start=$(now)
status=0
(cd "$work/copy" && measure "$build/modyfikator" < /dev/null > "$work/conversion.screen") || status=$?
sync
conversion=$(elapsed "$start" "$(now)")
[ $status -eq 0 ] || { echo "modyfikator ended with $status (screen in $work/conversion.screen)" >&2; keep=1; trap - EXIT; exit 1; }
if [ -e "$work/copy/konwersja.jrn" ]; then
  echo "the conversion did not finish (journal left; screen in $work/conversion.screen)" >&2
  trap - EXIT
  exit 1
fi

echo "conversion (modyfikator + sync): $conversion s"
echo "ratio conversion / copy: $(awk -v a="$conversion" -v b="$copy" 'BEGIN { printf "%.2f", a / b }')"
echo "peak memory of the conversion: $(peak) kB"
echo "office: $(du -sh "$work/office" | cut -f1), $(find "$work/office" -type f | wc -l) files"
