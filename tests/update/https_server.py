"""A small HTTPS server for the updater's tests.

Serves the files of a folder with TLS (certificate and key given), and a few
paths that misbehave on purpose:
  /<name>                 the file, with Content-Length
  /status/<code>          an empty answer with that status
  /nonauthoritative/<name> the file with status 203, as a caching proxy answers
  /nolength/<name>        the file without Content-Length, in small pieces
  /stall/<name>           the first bytes of the file, then nothing
  /trickle/<name>         the file, one byte every tenth of a second
  /redirect/<name>        302 to https://<this server>/<name>
  /redirect-http/<name>   302 to http://<this server>/<name>
Prints the port on its first line, then serves until killed.
"""
import http.server
import os
import ssl
import sys
import time

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def read(self, name):
        path = os.path.join(root, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        parts = self.path.lstrip("/").split("/", 1)
        kind, rest = (parts[0], parts[1]) if len(parts) == 2 else ("", parts[0])
        if kind == "status":
            self.send_response(int(rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind in ("redirect", "redirect-http"):
            scheme = "https" if kind == "redirect" else "http"
            self.send_response(302)
            self.send_header("Location", f"{scheme}://127.0.0.1:{self.server.server_port}/{rest}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = self.read(rest)
        if body is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(203 if kind == "nonauthoritative" else 200)
        if kind == "nolength":
            self.end_headers()
            for i in range(0, len(body), 4096):
                self.wfile.write(body[i:i + 4096])
                self.wfile.flush()
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if kind == "stall":
            self.wfile.write(body[:1000])
            self.wfile.flush()
            time.sleep(60)
            return
        if kind == "trickle":
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(0.1)
            return
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.handle_error = lambda request, address: None  # clients that hang up on purpose
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_port, flush=True)
server.serve_forever()
