"""An FTP server with one named account and no anonymous login, for the
login tests: the user ann, the password in the environment's
TVL_FTP_PASSWORD, at home in DIR with read and write rights.

    python3 ftp_account.py ADDRESS PORT DIR
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    address, port, home = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    authorizer = DummyAuthorizer()
    authorizer.add_user("ann", os.environ["TVL_FTP_PASSWORD"], home, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    FTPServer((address, port), handler).serve_forever()


if __name__ == "__main__":
    main()
