#!/bin/sh
# Start-up and shut-down: a batch run without a display of an agenda of one
# Wait step of 0 seconds, from the start of the process to its exit, run
# RUNS times in turn with curl reading a local file (a process start that
# shows how busy the machine is). Target: the program's median under 0.08 s.
#   bench/wait_step.sh [RUNS]
#   TVL_BENCH_BUILD=DIR picks the optimised build directory (build-bench).
set -eu
cd "$(dirname "$0")/.."
runs=${1:-21}
out=/dev/shm/tvl-wait-bench

. bench/program-dir.sh
build_program

# A program directory of its own: the program, its agenda and its options.
program=$out/program
rm -rf $out
trap 'rm -rf $out' EXIT
make_program_dir $program $out
printf '[Agendas]\nAgenda0=Pause\n[Pause]\nStep0=here,Wait,0\n' > $program/tavrolin.ini
# The first run creates the file list table; the runs measured find it there.
DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= $program/tavrolin Pause > /dev/null 2>&1

/usr/bin/python3 - "$runs" $program/tavrolin <<'EOF'
import os, statistics, subprocess, sys, time
runs, program = int(sys.argv[1]), sys.argv[2]
env = {k: v for k, v in os.environ.items() if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
def timed(command):
    start = time.perf_counter()
    subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
program_times, curl_times = [], []
for _ in range(runs):
    curl_times.append(timed(['curl', '-s', '-o', '/dev/null', 'file:///etc/hostname']))
    program_times.append(timed([program, 'Pause']))
log = open(os.path.join(os.path.dirname(program), 'tavrolin.log')).read()
if log.count('Processing completed.') != runs + 1:
    sys.exit('a run did not complete:\n' + log)
p, c = statistics.median(program_times), statistics.median(curl_times)
print('runs %d  median s: curl %.4f  tavrolin %.4f (fastest %.4f, slowest %.4f)' %
      (runs, c, p, min(program_times), max(program_times)))
print('median %.3f s: %s' % (p, 'within the bound of 0.08 s' if p < 0.08 else 'OVER the bound of 0.08 s'))
EOF
