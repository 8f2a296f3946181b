"""A mail host for the tests: accepts every message and stores it as a file
in DIR, "MAIL FROM:<...>" and one "RCPT TO:<...>" line per recipient, an
empty line, then the message data exactly as received (after the leading
full stops that SMTP doubles are undone). It refuses every recipient of the
domain refused.test, and every message whose data holds the text
REFUSE-THIS-MESSAGE.

    python3 smtp_store.py ADDRESS PORT DIR [MODE CERT KEY]

MODE is how the server stands between the client and the message:
    open         (the default) anyone, in the clear
    submission   STARTTLS, then a login, both required before MAIL FROM
    tls          TLS from the first byte, then a login required
    nostarttls   in the clear with no STARTTLS offered, login required
    loginonly    TLS from the first byte, a login by AUTH LOGIN only
The login is the account ann with the password in the environment's
TVL_SMTP_PASSWORD.
"""
import asyncio
import os
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class StoringHandler:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().endswith("@refused.test"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content
        if b"REFUSE-THIS-MESSAGE" in data:
            return "554 5.6.0 Message refused"
        self.count += 1
        name = "%d-%d-%d" % (time.time_ns(), os.getpid(), self.count)
        temporary = os.path.join(self.directory, name + ".tmp")
        with open(temporary, "wb") as stored:
            stored.write(("MAIL FROM:<%s>\n" % envelope.mail_from).encode())
            for recipient in envelope.rcpt_tos:
                stored.write(("RCPT TO:<%s>\n" % recipient).encode())
            stored.write(b"\n")
            stored.write(data)
        # Whole files only: a test never reads a message half written.
        os.rename(temporary, os.path.join(self.directory, name + ".msg"))
        return "250 Message accepted for delivery"


def check_login(server, session, envelope, mechanism, auth_data):
    good = (isinstance(auth_data, LoginPassword) and auth_data.login == b"ann"
            and auth_data.password == os.environ["TVL_SMTP_PASSWORD"].encode())
    # handled=False: the server itself answers a refusal with 535.
    return AuthResult(success=good, handled=False)


def settings_for(mode, certificate, key):
    if mode == "open":
        return {}
    context = None
    if certificate:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(certificate, key)
    login = {"auth_required": True, "authenticator": check_login}
    if mode == "submission":
        return dict(login, tls_context=context, require_starttls=True)
    if mode == "tls":
        # TLS from the start: the login needs no STARTTLS first.
        return dict(login, ssl_context=context, auth_require_tls=False)
    if mode == "nostarttls":
        return dict(login, auth_require_tls=False)
    if mode == "loginonly":
        return dict(login, ssl_context=context, auth_require_tls=False,
                    auth_exclude_mechanism=["PLAIN"])
    raise SystemExit("unknown mode " + mode)


def main():
    address, port, directory = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    mode = sys.argv[4] if len(sys.argv) > 4 else "open"
    certificate = sys.argv[5] if len(sys.argv) > 5 else None
    key = sys.argv[6] if len(sys.argv) > 6 else None
    os.makedirs(directory, exist_ok=True)
    controller = Controller(StoringHandler(directory), hostname=address, port=port,
                            **settings_for(mode, certificate, key))
    controller.start()
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
