#!/usr/bin/env python3
"""An FTP peer for the tests on 127.0.0.1: anonymous read access to --root, or (with
--refuse-anonymous) no anonymous login at all. Prints "PORT <n>", then one line per command it
received ("CMD <line>"), after "CONNECTED" for each connection, and runs until its standard
input closes.

Misbehaviours, for the client's time limits: --silent-greeting accepts and never says a word;
--trickle S sends a file one byte every S seconds; --no-transfer-reply sends the file and never
the reply that ends the transfer; --ignore-quit never answers QUIT. --port chooses the port (0,
the default: a free one)."""
import argparse
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--refuse-anonymous", action="store_true")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--silent-greeting", action="store_true")
parser.add_argument("--trickle", type=float, default=0)
parser.add_argument("--no-transfer-reply", action="store_true")
parser.add_argument("--ignore-quit", action="store_true")
args = parser.parse_args()

authorizer = DummyAuthorizer()
if not args.refuse_anonymous:
    authorizer.add_anonymous(args.root, perm="elr")


class TrickleDTPHandler(ThrottledDTPHandler):
    write_limit = 1  # sends of one byte

    def _throttle_bandwidth(self, len_chunk, max_speed):
        def resume():
            self.add_channel(events=self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(args.trickle, resume, _errback=self.handle_error)


class Data(TrickleDTPHandler if args.trickle > 0 else DTPHandler):
    def close(self):
        if args.no_transfer_reply:
            self._resp = None
        super().close()


class Handler(FTPHandler):
    auth_failed_timeout = 0
    dtp_handler = Data

    def handle(self):
        print("CONNECTED", flush=True)
        if not args.silent_greeting:
            super().handle()

    def pre_process_command(self, line, cmd, arg):
        print("CMD " + line, flush=True)
        if cmd == "QUIT" and args.ignore_quit:
            return
        return super().pre_process_command(line, cmd, arg)


Handler.authorizer = authorizer
Handler.passive_ports = None
server = FTPServer(("127.0.0.1", args.port), Handler)
print("PORT %d" % server.address[1], flush=True)
threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
sys.stdin.read()
server.close_all()
