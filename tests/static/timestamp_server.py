#!/usr/bin/python3
"""A throwaway RFC 3161 time-stamp server on 127.0.0.1 for the signing tests:
answers every POSTed request with `openssl ts -reply` under the given
configuration. Prints its port on the first line, then serves until killed.

usage: timestamp_server.py OPENSSL_TS_CONFIG
"""
import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = os.path.abspath(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    """Replies to a time-stamp query with a signed time-stamp token."""

    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "query"), "wb") as f:
                f.write(query)
            answer = subprocess.run(["openssl", "ts", "-reply", "-config", CONFIG,
                                     "-queryfile", os.path.join(folder, "query"),
                                     "-out", os.path.join(folder, "reply")],
                                    cwd=os.path.dirname(CONFIG), capture_output=True, text=True)
            if answer.returncode != 0:
                sys.stderr.write(answer.stderr)
                self.send_error(500)
                return
            with open(os.path.join(folder, "reply"), "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
