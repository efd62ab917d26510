#!/usr/bin/env python3
"""A recording HTTP(S) peer for the tests, on 127.0.0.1 only.

Prints "PORT <n>" first, then one JSON line per request it read:
{"method", "target", "headers": [[name, value], ...], "body": <base64>}.
Answers come from the routes given as JSON (--routes): {"/path": {"status": 200, "body": "...",
"headers": [[n, v]], "stall": seconds, "delay": seconds, "trickle": seconds}}, or "body_file" naming
a file whose bytes are the body (one too large for the command line); a path not listed gets 200
with an empty body. "stall" waits and closes without an answer, "delay" waits and then answers,
"trickle" sends the body one byte at a time, this long apart, after the headers. The
longest listed prefix of the target wins. With --cert and --key it speaks HTTPS; --port chooses the
port (0, the default: a free one).
"""
import argparse
import base64
import json
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--routes", default="{}")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--port", type=int, default=0)
args = parser.parse_args()
routes = json.loads(args.routes)
lock = threading.Lock()


def route_for(target):
    best = None
    for prefix in routes:
        if target.startswith(prefix) and (best is None or len(prefix) > len(best)):
            best = prefix
    return routes.get(best, {}) if best is not None else {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"method": self.command, "target": self.path,
                  "headers": [[k, v] for k, v in self.headers.items()],
                  "body": base64.b64encode(body).decode()}
        with lock:
            print(json.dumps(record), flush=True)
        route = route_for(self.path)
        if route.get("stall"):
            time.sleep(route["stall"])
            return
        time.sleep(route.get("delay", 0))
        if "body_file" in route:
            with open(route["body_file"], "rb") as body_file:
                payload = body_file.read()
        else:
            payload = route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        if route.get("trickle"):
            self.wfile.flush()
            for i in range(len(payload)):
                time.sleep(route["trickle"])
                self.wfile.write(payload[i:i + 1])
                self.wfile.flush()
        else:
            self.wfile.write(payload)
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", args.port), Handler)
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()  # ends when the test closes our input or goes away
