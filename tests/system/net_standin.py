"""The internet of the test container, run there as a unit of its own.

An IP-echo service on https://ip4.dnshome.de (the program's first one) tells
the address in DIR/ip, and a provider on http://provider.test answers "good";
every request either gets is appended to DIR/requests.jsonl as one JSON
object a line. The hosts file maps both names to local addresses.

Usage: python3 net_standin.py DIR   (writes DIR/ready once both listen)
"""

import http.server
import json
import os
import ssl
import sys
import threading
import time

DIR = sys.argv[1]
ECHO = ("127.0.0.2", 443)
PROVIDER = ("127.0.0.3", 80)
LOCK = threading.Lock()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # HTTPServer's own looks the address up in DNS, which this network lacks.
        http.server.socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


class Echo(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.log("echo")
        with open(os.path.join(DIR, "ip")) as f:
            self.answer(f.read().strip())

    def log(self, host):
        with LOCK, open(os.path.join(DIR, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"t": time.time(), "host": host, "path": self.path}) + "\n")

    def answer(self, text):
        body = text.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Provider(Echo):
    def do_GET(self):
        self.log("provider")
        self.answer("good")


def main():
    echo = Server(ECHO, Echo)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(DIR, "echo.pem"), os.path.join(DIR, "echo.key"))
    echo.socket = context.wrap_socket(echo.socket, server_side=True)
    provider = Server(PROVIDER, Provider)
    for server in (echo, provider):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(DIR, "ready"), "w"):
        pass
    threading.Event().wait()


if __name__ == "__main__":
    main()
