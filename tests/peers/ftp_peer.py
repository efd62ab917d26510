#!/usr/bin/env python3
"""An FTP peer for the tests on 127.0.0.1: anonymous read access to --root, or (with
--refuse-anonymous) no anonymous login at all. Prints "PORT <n>", then one line per command it
received ("CMD <line>"), and runs until its standard input closes."""
import argparse
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--refuse-anonymous", action="store_true")
args = parser.parse_args()

authorizer = DummyAuthorizer()
if not args.refuse_anonymous:
    authorizer.add_anonymous(args.root, perm="elr")


class Handler(FTPHandler):
    auth_failed_timeout = 0

    def pre_process_command(self, line, cmd, arg):
        print("CMD " + line, flush=True)
        return super().pre_process_command(line, cmd, arg)


Handler.authorizer = authorizer
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
