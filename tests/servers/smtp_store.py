"""A mail host for the tests: accepts every message and stores it as a file
in DIR, "MAIL FROM:<...>" and one "RCPT TO:<...>" line per recipient, an
empty line, then the message data exactly as received (after the leading
full stops that SMTP doubles are undone). It refuses every recipient of the
domain refused.test, and every message whose data holds the text
REFUSE-THIS-MESSAGE.

    python3 smtp_store.py ADDRESS PORT DIR
"""
import asyncio
import os
import sys
import time

from aiosmtpd.controller import Controller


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


def main():
    address, port, directory = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(directory, exist_ok=True)
    controller = Controller(StoringHandler(directory), hostname=address, port=port)
    controller.start()
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
