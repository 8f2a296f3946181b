#!/bin/sh
# Regenerates the seed corpora of fuzz/corpus from real output: the FTP,
# mail, news and web test servers' replies and the addresses that name them
# (each server started on loopback by tests/servers), the listings they
# send (tests/filelist/listings), and settings files, step records and the
# recent-downloads file as the program writes them. Run as root, like the
# test servers.
#   fuzz/make-seeds.sh [NET]      NET like 127.77.0 (the default)
set -eu
cd "$(dirname "$0")/.."
net=${1:-127.77.0}
work=$(mktemp -d)
chmod 755 "$work" # the web servers' workers read their files
stop_servers() {
  tests/servers/ftp-servers.sh stop "$work/servers" >/dev/null 2>&1 || true
  tests/servers/web-server.sh stop "$work/web" >/dev/null 2>&1 || true
  tests/servers/smtp-server.sh stop "$work/smtp" >/dev/null 2>&1 || true
  tests/servers/news-server.sh stop "$work/news" >/dev/null 2>&1 || true
  [ ! -e "$work/chunked/nginx.pid" ] || kill "$(cat "$work/chunked/nginx.pid")" 2>/dev/null || true
}
trap 'stop_servers; rm -rf "$work"' EXIT
tests/servers/ftp-servers.sh start "$work/servers" "$net"
tests/servers/web-server.sh start "$work/web" "$net.20"
# The mail host takes NET.2 of a network of its own: the next one up.
mail_net=$(echo "$net" | awk -F. '{ print $1 "." $2 "." $3 + 1 }')
tests/servers/smtp-server.sh start "$work/smtp" "$mail_net"
tests/servers/news-server.sh start "$work/news" "$net.22"
corpus=fuzz/corpus
rm -rf $corpus/fuzz_reply_reader $corpus/fuzz_site_address $corpus/fuzz_web_page
mkdir -p $corpus/fuzz_reply_reader $corpus/fuzz_site_address $corpus/fuzz_listing_capture $corpus/fuzz_profile \
  $corpus/fuzz_step_record $corpus/fuzz_options_record $corpus/fuzz_download_name \
  $corpus/fuzz_web_page $corpus/fuzz_recent_downloads

# Each server's replies to a session's commands, recorded as they came:
# the FTP servers', the mail host's (EHLO's capability lines among them),
# and the news server's (multi-line answers among them). The reply target takes its settings (reply rule, trace, commands,
# line reader, how the connection ends, piece sizes) from the last bytes of
# an input, so each recording gets a few such tails.
python3 - "$net" "$mail_net" "$corpus/fuzz_reply_reader" "$corpus/fuzz_site_address" <<'PY'
import socket, sys, time
net, mail_net, out, sites = sys.argv[1:5]
NUMBERED, STATUS_LINE = 0, 1
CLOSED, RESET, TIMED_OUT = 0, 1, 2
def tail(rule, verbose, commands, lines, ending, pieces):
    consumed = [rule, verbose, commands, lines, ending, len(pieces) - 1]
    for p in pieces: # 0: a wait that the deadline ends
        consumed += [p >> 8, p & 0xFF]
    return bytes(reversed(consumed))
TAILS = ((1, 0, 1, CLOSED, [300]), (0, 1, 0, RESET, [1]), (1, 0, 1, TIMED_OUT, [7, 82, 3]),
         (0, 0, 0, CLOSED, [81, 83, 0]), (1, 1, 1, CLOSED, [511, 2]))
def record(host, port, commands):
    """The server's bytes in answer to commands (a tuple sends its lines
    without waiting between them), read until it falls silent."""
    s = socket.create_connection((host, port), 2)
    s.settimeout(0.3)
    got = b""
    def drain():
        nonlocal got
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
        lines = c if isinstance(c, tuple) else (c,)
        s.sendall(b"".join(line.encode() + b"\r\n" for line in lines))
        drain()
    s.close()
    return got
def seed(name, rule, got):
    for i, t in enumerate(TAILS):
        with open(f"{out}/{name}-{i}", "wb") as f:
            f.write(got + tail(rule, *t))
    # The greeting alone too.
    with open(f"{out}/{name}-greeting", "wb") as f:
        f.write(got.split(b"\r\n")[0] + b"\r\n" + tail(rule, 1, 0, 0, CLOSED, [5]))
ftp = ["USER anonymous", "PASS tester@example.org", "SYST", "FEAT", "HELP", "STAT", "PWD",
       "CWD docs", "CWD /nowhere", "TYPE I", "SIZE /five-mb.bin", "MDTM /one.bin",
       "PORT 127,0,0,1,0,0", "RETR missing", "SITE HELP", "NOOP", "BOGUS", "QUIT"]
seed("vsftpd-session", NUMBERED, record(net + ".2", 21, ftp))
seed("pyftpdlib-session", NUMBERED, record(net + ".3", 21, ftp))
seed("smtp-session", NUMBERED, record(mail_net + ".2", 25, [
    "EHLO tavrolin.test", "HELO tavrolin.test", "HELP", "NOOP", "VRFY tester",
    "MAIL FROM:<tester@example.org>", "RCPT TO:<list@example.org>",
    "RCPT TO:<someone@refused.test>", "DATA",
    ("Subject: seeds", "", "A message.", "."), "BOGUS", "RSET", "QUIT"]))
seed("nntp-session", STATUS_LINE, record(net + ".22", 119, [
    "CAPABILITIES", "MODE READER", "HELP", "DATE", "LIST", "GROUP local.test",
    "GROUP nowhere", "POST", ("Newsgroups: local.test", "From: tester@example.org",
                              "Subject: seeds", "", "An article.", "."), "BOGUS", "QUIT"]))

def head(path):
    host = net + ".20"
    return record(host, 80, [(f"GET {path} HTTP/1.0", f"Host: {host}",
                              "User-Agent: Tavrolin/1.4", "Connection: close", "")])

# Site and page addresses as steps, sites and redirects name the test
# servers, the web server's Location targets among them; the last byte is
# the size of the buffer the target writes the host into once more.
addresses = [net + ".2", f"{net}.3:21", f"ftp://{net}.2", f"ftps://anonymous@{net}.2:990",
             f"FTP://{net}.3/docs/readme.txt", f"http://{net}.20/index.html",
             f"https://{net}.20:443/a/b?c=d", "localhost", "localhost:2121", "[::1]",
             "[::1]:2121", "::1", "::ffff:127.0.0.1", f"http://me@mail.org@{net}.20/",
             "http://[::1]:8080/path", net + ".9/nothing/"]
for path in ("/moved", "/elsewhere", "/secure", "/loop"):
    for line in head(path).split(b"\r\n"):
        if line.lower().startswith(b"location:"):
            addresses.append(line.split(b":", 1)[1].strip().decode())
for i, text in enumerate(addresses):
    with open(f"{sites}/site-{i}", "wb") as f:
        f.write(text.encode() + bytes([(i * 37) % 256]))
PY

# A page sent in chunks: the test web server never does that (it knows each
# length), so a second nginx compresses on the fly for a request that
# allows it, as servers do with pages made while they are sent.
mkdir -p "$work/chunked/root" "$work/chunked/logs"
/usr/bin/python3 -c "print('<p>A page made while it is sent.</p>' * 40)" > "$work/chunked/root/index.html"
cat > "$work/chunked/nginx.conf" <<CONF
pid $work/chunked/nginx.pid;
error_log $work/chunked/logs/error.log;
events { worker_connections 16; }
http {
  access_log off;
  client_body_temp_path $work/chunked/body;
  proxy_temp_path $work/chunked/proxy;
  fastcgi_temp_path $work/chunked/fastcgi;
  uwsgi_temp_path $work/chunked/uwsgi;
  scgi_temp_path $work/chunked/scgi;
  gzip on;
  gzip_min_length 1;
  server { listen $net.21:80; root $work/chunked/root; }
}
CONF
chmod -R a+rX "$work/chunked"
nginx -p "$work/chunked" -c "$work/chunked/nginx.conf"

# The answers to the requests of a WWW step, one input per step, as the
# web client's fetch function hands them over: each request's head lines as
# they came and its body decoded (chunks joined, gzip undone), as libcurl
# does. The servers' answers come from the test nginx (http and https) and
# the chunking one; the misbehaving answers are those the web tests' scripted
# peer sends. The target reads each request's answer up to a backslash and
# another character (its own backslashes doubled), and its settings from the
# input's last bytes: trace, time-out, piece sizes, then per request how it
# ends (0: whole), which waits time out and where a kill comes.
/usr/bin/python3 - "$net" "$corpus/fuzz_web_page" <<'PY'
import gzip, socket, ssl, sys, time, zlib
net, out = sys.argv[1], sys.argv[2]
web, short, chunked = net + ".20", net.rsplit(".", 1)[0] + ".20", net + ".21"
def fetch(host, request, port=80):
    for _ in range(50): # the second server may still be starting
        try:
            s = socket.create_connection((host, port), 2)
            break
        except OSError:
            time.sleep(0.1)
    if port == 443:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        s = context.wrap_socket(s)
    s.sendall(request)
    got = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    s.close()
    return got
def get(path, host=web, port=80, extra=b""):
    return fetch(host, b"GET " + path + b" HTTP/1.1\r\nHost: " + host.encode() +
                 b"\r\nUser-Agent: Tavrolin/1.4\r\nAccept: */*\r\n" + extra +
                 b"Connection: close\r\n\r\n", port)
def dechunk(body):
    whole = b""
    while body:
        size, _, body = body.partition(b"\r\n")
        size = int(size.split(b";")[0], 16)
        if size == 0:
            break
        whole, body = whole + body[:size], body[size + 2:]
    return whole
def delivered(answer):
    """The answer as libcurl hands it over: head lines as sent, body decoded."""
    if not answer.startswith(b"HTTP/"):
        return answer
    head, _, body = answer.partition(b"\r\n\r\n")
    fields = head.lower()
    if b"transfer-encoding: chunked" in fields:
        body = dechunk(body)
    if b"content-encoding: gzip" in fields:
        body = gzip.decompress(body)
    elif b"content-encoding: deflate" in fields:
        body = zlib.decompress(body)
    return head + b"\r\n\r\n" + body
def tail(verbose, timeout, pieces, requests):
    consumed = [verbose, timeout, len(pieces) - 1]
    for p in pieces:
        consumed += [(p - 1) >> 8, (p - 1) & 0xFF]
    for end, timeout_every, kill_at in requests:
        consumed += [end, timeout_every, kill_at]
    return bytes(reversed(consumed))
WHOLE, FAILED = 0, 1
def seed(name, answers):
    scripts = [delivered(a) for a in answers]
    joined = b"".join(s.replace(b"\\", b"\\\\") + b"\\n" for s in scripts)
    n = len(scripts)
    variants = ((1, 1, [1024], [(WHOLE, 0, 0)] * n),
                (0, 0, [1], [(WHOLE, 3, 0)] * n),
                (1, 1, [7, 82, 3], [(WHOLE, 0, 0)] * (n - 1) + [(WHOLE, 0, 4)]),
                (0, 1, [300], [(FAILED, 0, 0)] + [(WHOLE, 0, 0)] * (n - 1)))
    for i, (verbose, timeout, pieces, requests) in enumerate(variants):
        with open(f"{out}/{name}-{i}", "wb") as f:
            f.write(joined + tail(verbose, timeout, pieces, requests))
page = get(b"/index.html")
seed("page", [page])
seed("part", [get(b"/binary.bin", extra=b"Range: bytes=0-999\r\n")])
seed("missing", [get(b"/missing.html")])
seed("moved", [get(b"/moved"), page])
seed("elsewhere", [get(b"/elsewhere"), get(b"/index.html", host=short)])
seed("secure", [get(b"/secure"), get(b"/index.html", port=443)])
seed("to-plain", [get(b"/secure"), get(b"/to-plain", port=443)])
seed("loop", [get(b"/loop")] * 6)
seed("head", [fetch(web, b"HEAD /index.html HTTP/1.1\r\nHost: " + web.encode() +
                    b"\r\nConnection: close\r\n\r\n")])
seed("no-status", [fetch(web, b"GET /index.html\r\n")])
seed("chunked", [get(b"/index.html", host=chunked, extra=b"Accept-Encoding: gzip\r\n")])
# What the scripted peer of the web tests answers.
def answer(head, body=b""):
    return head + b"\r\n\r\n" + body
seed("continue", [b"HTTP/1.1 100 Continue\r\n\r\n" +
                  answer(b"HTTP/1.1 200 OK\r\nContent-Length: 5", b"hello")])
seed("two-lengths", [answer(b"HTTP/1.1 200 OK\r\nContent-Length: 20\r\nContent-Length: 5", b"hello")])
seed("short", [answer(b"HTTP/1.1 200 OK\r\nContent-Length: 100", b"only part")])
seed("trailer", [answer(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked",
                        b"5\r\nhello\r\n6\r\n world\r\n0\r\nExpires: never\r\n\r\n")])
seed("gzip-file", [answer(b"HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\n"
                          b"Content-Encoding: gzip", gzip.compress(b"a packed file\n")),
                   answer(b"HTTP/1.1 200 OK\r\nContent-Type: application/gzip",
                          gzip.compress(b"a packed file\n"))])
seed("version", [answer(b"HTTP/1.1 505 HTTP Version Not Supported\r\nContent-Length: 0")])
seed("status-below", [answer(b"HTTP/1.1 404 Not Found\r\nHTTP/1.1 200 OK: yes\r\nContent-Length: 5",
                             b"hello")])
for i, target in enumerate((b"target.html", b"../sub/../target.html",
                            b"//" + web.encode() + b"/other/target.html",
                            b"http://" + web.encode() + b"\r", b"ftp://" + web.encode() + b"/file",
                            b"http://bad name/x", b"http://[::1]:8080/x")):
    seed(f"redirect-{i}", [answer(b"HTTP/1.1 302 Found\r\nLocation: " + target +
                                  b"\r\nContent-Length: 0"), page])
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

# Recent-downloads files as downloads write them, followed by the download
# the target adds: its name and site (each up to a backslash and another
# character) first, its listed size in the last eight bytes (taken as the
# distance from the smallest 64-bit number, lowest byte first).
/usr/bin/python3 - "$corpus/fuzz_recent_downloads" <<'PY'
import struct, sys
out = sys.argv[1]
lines = (b"05/14/95 14:03:07 readme.txt\t1234\t127.0.0.2\n"
         b"12/16/26 08:44:10 release plan.txt\t0\tftp.example.org\n"
         b"12/16/26 08:45:00 dvd.iso\t4700000000\tmirror.example.org\n")
for name, text, site, size in (("empty", b"", b"127.0.0.2", 42),
                               ("three", lines, b"ftp.example.org", 1048576),
                               ("cut", lines + b"12/16/26 08:46:00 half", b"127.0.0.3", 0),
                               ("large", lines, b"mirror.example.org", 5 << 30)):
    with open(f"{out}/{name}", "wb") as f:
        f.write(b"new file.zip\\n" + site + b"\\n" + text + struct.pack("<Q", size + (1 << 63)))
PY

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
