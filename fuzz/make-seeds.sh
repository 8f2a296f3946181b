#!/bin/sh
# Regenerates the seed corpora of fuzz/corpus from real output: the FTP test
# servers' replies (each server started on loopback by tests/servers), the
# listings they send (tests/filelist/listings), and settings files and step
# records as the program writes them. Run as root, like the test servers.
#   fuzz/make-seeds.sh [NET]      NET like 127.77.0 (the default)
set -eu
cd "$(dirname "$0")/.."
net=${1:-127.77.0}
work=$(mktemp -d)
trap 'tests/servers/ftp-servers.sh stop "$work/servers" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
tests/servers/ftp-servers.sh start "$work/servers" "$net"
corpus=fuzz/corpus
mkdir -p $corpus/fuzz_reply_reader $corpus/fuzz_listing_capture $corpus/fuzz_profile \
  $corpus/fuzz_step_record $corpus/fuzz_options_record $corpus/fuzz_download_name

# Each server's replies to a session's commands, recorded as they came;
# the reply target takes its settings (trace, commands, piece sizes) from
# the last bytes of an input, so each recording gets a few such tails.
python3 - "$net" "$corpus/fuzz_reply_reader" <<'PY'
import socket, sys, time
net, out = sys.argv[1], sys.argv[2]
commands = ["USER anonymous", "PASS tester@example.org", "SYST", "FEAT", "HELP", "STAT",
            "PWD", "CWD docs", "CWD /nowhere", "TYPE I", "SIZE /five-mb.bin", "MDTM /one.bin",
            "PORT 127,0,0,1,0,0", "RETR missing", "SITE HELP", "NOOP", "BOGUS", "QUIT"]
def tail(verbose, commands, pieces):
    consumed = [verbose, commands, len(pieces) - 1]
    for p in pieces:
        consumed += [(p - 1) >> 8, (p - 1) & 0xFF]
    return bytes(reversed(consumed))
for host, name in ((net + ".2", "vsftpd"), (net + ".3", "pyftpdlib")):
    s = socket.create_connection((host, 21), 2)
    s.settimeout(0.5)
    got = b""
    def drain():
        global got
        try:
            while True:
                time.sleep(0.05)
                chunk = s.recv(65536)
                if not chunk:
                    return
                got += chunk
        except socket.timeout:
            pass
    drain()
    for c in commands:
        s.sendall(c.encode() + b"\r\n")
        drain()
    s.close()
    for i, (verbose, cmds, pieces) in enumerate(((1, 0, [300]), (1, 1, [1]), (0, 0, [7, 82, 3]),
                                                 (1, 0, [81, 83, 2]))):
        with open(f"{out}/{name}-session-{i}", "wb") as f:
            f.write(got + tail(verbose, cmds, pieces))
    # One reply at a time too: the greeting, and the longest reply.
    replies = got.split(b"\r\n")
    with open(f"{out}/{name}-greeting", "wb") as f:
        f.write(replies[0] + b"\r\n" + tail(1, 0, [5]))
PY

# Reply lines as the session log traces them.
mkdir -p $corpus/fuzz_session_log
head -20 $corpus/fuzz_reply_reader/vsftpd-session-0 | split -l 1 - $corpus/fuzz_session_log/reply-

cp tests/filelist/listings/*.txt $corpus/fuzz_listing_capture/

# The names those listings hold, as download steps name them.
mkdir -p $corpus/fuzz_download_name
i=0
awk '{ print $9 }' tests/filelist/listings/*.txt | sort -u | while read -r name; do
  i=$((i + 1))
  printf '%s' "$name" > "$corpus/fuzz_download_name/listed-$i"
done
printf 'verylongname.c' > $corpus/fuzz_download_name/long

# Settings as the program writes them, and the step records of an agenda.
cat > $corpus/fuzz_profile/tavrolin.ini <<'INI'
[General]
Last Agenda=Daily
Last FTP=ftp.example.org

[FTP Sites]
FTP0=ftp.example.org
FTP1=127.0.0.2

[Agendas]
Agenda0=Daily

[Daily]
Step0=ftp.example.org,Download,/pub,readme.txt
Step1=ftp.example.org,Refresh,/pub
Step2=ftp.example.org,Upload,/incoming,/home/me/notes.txt
Step3=Request,Special,Weather
Step4=mail.example.org,Mail,/opt/tavrolin/Mail/Mail0001.Txt,3
Step5=comp.os.linux,Usenet,Hello,/opt/tavrolin/Mail/Use00001.Txt
Step6=www.example.org,WWW,/index.html,/home/me/index.html
Step7=x,Wait,5
INI
printf '\r\n[ Agendas ]\r\nAgenda0 = Daily \r\n; a comment\r\n[open header\r\nkey=\r\n' \
  > $corpus/fuzz_profile/crlf.ini
grep '^Step' $corpus/fuzz_profile/tavrolin.ini | cut -d= -f2- | while read -r step; do
  printf '%s' "$step" > "$corpus/fuzz_step_record/$(echo "$step" | cut -d, -f2)"
done

# An options record as the options dialog stores it (scrambled with 0xA7).
python3 - "$corpus/fuzz_options_record/tavrolin.cfg" <<'PY'
import struct, sys
def text(t, width): return t.encode().ljust(width, b"\0")
plain = (text("tester", 64) + text("example.org", 64) + text("mail.example.org", 64) +
         text("news.example.org", 64) + text("/home/me/Downloads", 260) +
         struct.pack("<8h", 200, 90, 3, 2, 65, 0, 1, 0))
open(sys.argv[1], "wb").write(bytes(b ^ 0xA7 for b in plain))
PY
echo "seeds written to $corpus"
