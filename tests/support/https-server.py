#!/usr/bin/env python3
"""A small file server on 127.0.0.1 for the update tests: HTTPS with the given certificate, or
plain HTTP with --plain. Prints its port on the first line of standard output.

Logs to --log, one line each: "connect" when a connection is accepted, "GET <path>" for every
request it answers (after the TLS handshake).
Files beside a served file steer the answer:
  <file>.redirect  its text is the Location of a 302 answer;
  <file>.silent    the server never answers;
  <file>.short     the answer declares 1000 bytes more than it sends, then closes.
"""

import argparse
import http.server
import os
import ssl
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--plain", action="store_true")
args = parser.parse_args()

log_lock = threading.Lock()


def log(line):
    with log_lock:
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def do_GET(self):
        log("GET " + self.path)
        path = os.path.join(args.root, self.path.lstrip("/").split("?")[0])
        if os.path.exists(path + ".silent"):
            time.sleep(3600)
            return
        if os.path.exists(path + ".redirect"):
            with open(path + ".redirect", encoding="utf-8") as f:
                target = f.read().strip()
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(path):
            body = b"<html><body>Not found</body></html>"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(path, "rb") as f:
            body = f.read()
        short = os.path.exists(path + ".short")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) + (1000 if short else 0)))
        if short:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        if short:
            self.wfile.flush()
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        log("connect")
        if not args.plain:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.cert, args.key)
            sock = context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
