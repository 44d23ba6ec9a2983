"""One process that plays every web host of the lab on ports 80 and 443.

Each host listens on its own address (see lab.ADDRESSES), so a request is
attributed to the host the client resolved, whatever its Host header says.
Answers come from DIR/routes.json, re-read whenever that file is replaced,
and every connection, request and DNS query (for names the hosts file
lacks) is appended to DIR/requests.jsonl as one
JSON object a line.

Usage: python3 server.py DIR   (writes DIR/server.ready once all listeners are bound)
"""

import base64
import http.server
import json
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lab  # noqa: E402

MAX_DELAY = 60.0
# A stalled, trickling or endless answer gives up after this long, whatever the client does.
STALL_LIMIT = 300.0
HANDSHAKE_TIMEOUT = 5.0


class Routes:
    def __init__(self, path):
        self.path = path
        self._key = None
        self._routes = {}
        self._lock = threading.Lock()

    def current(self):
        with self._lock:
            try:
                st = os.stat(self.path)
                key = (st.st_ino, st.st_mtime_ns, st.st_size)
                if key != self._key:
                    with open(self.path) as f:
                        self._routes = json.load(f)
                    self._key = key
            except (OSError, ValueError):
                pass  # keep the last good table while a test rewrites it
            return self._routes

    def for_host(self, host):
        return self.current().get(host, {})


class EventLog:
    def __init__(self, path):
        self.path = path
        self._lock = threading.Lock()

    def write(self, **event):
        event["t"] = time.time()
        line = json.dumps(event) + "\n"
        with self._lock:
            # Reopened every time so that a test may truncate the file between runs.
            with open(self.path, "a") as f:
                f.write(line)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "netlab"
    sys_version = ""

    def handle(self):
        # One request per connection keeps the log simple; answers say "Connection: close".
        self.close_connection = True
        self.handle_one_request()

    def log_message(self, format, *args):
        pass

    def _serve(self):
        srv = self.server
        self.server.events.write(
            event="request", host=srv.host, addr=srv.server_address[0], port=srv.server_address[1],
            scheme=srv.scheme, sni=getattr(self.connection, "netlab_sni", None),
            request_line=self.requestline, method=self.command, path=self.path,
            version=self.request_version, headers=[[k, v] for k, v in self.headers.items()])
        entry = srv.routes.for_host(srv.host)
        target = self.path.split("?", 1)[0]
        answer = entry.get("paths", {}).get(target) or entry.get("any")
        if answer is None:
            answer = lab.reply("no route for this host\n", status=404)
        delay = min(float(answer.get("delay", 0)), MAX_DELAY)
        if delay > 0:
            time.sleep(delay)
        if answer.get("close"):
            return
        if answer.get("stall"):
            self._hold_until_client_leaves()
            return
        if "trickle" in answer or answer.get("stream"):
            self._endless(answer)
            return
        if "raw_b64" in answer:
            self.wfile.write(base64.b64decode(answer["raw_b64"]))
            self.wfile.flush()
            return
        body = base64.b64decode(answer.get("body_b64", "")) * int(answer.get("repeat", 1))
        if answer.get("echo"):
            # Some providers' pages show the request they got, URL and all.
            body += (self.requestline + "\r\n" + str(self.headers)).encode("latin-1")
        status = int(answer.get("status", 200))
        reason = answer.get("reason")
        self.send_response_only(status, reason)
        headers = answer.get("headers", [])
        names = {k.lower() for k, _v in headers}
        for k, v in headers:
            self.send_header(k, v)
        if "content-type" not in names:
            self.send_header("Content-Type", "text/plain; charset=utf-8")
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def _hold_until_client_leaves(self):
        """Accepts the request and never answers; ends when the client hangs up."""
        self.connection.settimeout(STALL_LIMIT)
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass

    def _endless(self, answer):
        """Headers, then a byte every `trickle` seconds or a fast stream, until the client leaves."""
        self.send_response_only(200)
        # No length: the body ends when the connection does, so a client cannot
        # tell from the headers how long it would wait.
        self.send_header("Connection", "close")
        self.end_headers()
        deadline = time.monotonic() + STALL_LIMIT
        block = b"x" * 65536
        try:
            while time.monotonic() < deadline:
                if answer.get("stream"):
                    self.wfile.write(block)
                else:
                    self.wfile.write(b"1")
                    self.wfile.flush()
                    time.sleep(float(answer["trickle"]))
        except OSError:
            pass

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = _serve


class Listener(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, host, addr, port, routes, events, certs_dir):
        self.host = host
        self.scheme = "https" if port == 443 else "http"
        self.routes = routes
        self.events = events
        self.certs_dir = certs_dir
        self._contexts = {}
        self._ctx_lock = threading.Lock()
        super().__init__((addr, port), Handler)

    def server_bind(self):
        # HTTPServer.server_bind does a reverse lookup of the address; there is no DNS here.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def _context(self, name):
        with self._ctx_lock:
            ctx = self._contexts.get(name)
            if ctx is None:
                ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                ctx.load_cert_chain(os.path.join(self.certs_dir, f"{name}.pem"),
                                    os.path.join(self.certs_dir, f"{name}.key"))
                ctx.sni_callback = _remember_sni
                self._contexts[name] = ctx
            return ctx

    def finish_request(self, request, client_address):
        # Headers and body go out in separate writes; without this, Nagle's
        # algorithm holds the second one for the client's delayed ACK, and every
        # answer would cost the client tens of milliseconds that no real server adds.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.events.write(event="connect", host=self.host, addr=self.server_address[0],
                          port=self.server_address[1], scheme=self.scheme)
        if self.scheme == "http":
            super().finish_request(request, client_address)
            return
        # The handshake runs here, in the connection's own thread, so a client that
        # connects and never speaks TLS (a reachability probe) holds up nobody else.
        name = self.routes.for_host(self.host).get("cert", self.host)
        request.settimeout(HANDSHAKE_TIMEOUT)
        try:
            tls = self._context(name).wrap_socket(request, server_side=True,
                                                  do_handshake_on_connect=False)
        except OSError as e:
            self.events.write(event="tls-error", host=self.host, error=str(e))
            return
        try:
            tls.do_handshake()
            tls.settimeout(None)
            super().finish_request(tls, client_address)
        except (OSError, ssl.SSLError) as e:
            self.events.write(event="tls-error", host=self.host, addr=self.server_address[0],
                              port=self.server_address[1], error=str(e))
        finally:
            tls.close()


def _parse_question(packet):
    """The queried name of a DNS query and the end of its question section."""
    labels, pos = [], 12
    while pos < len(packet) and packet[pos]:
        n = packet[pos]
        labels.append(packet[pos + 1:pos + 1 + n].decode("ascii", "replace"))
        pos += 1 + n
    return ".".join(labels), pos + 5  # zero label, type and class


def serve_dns(events):
    """Every name the hosts file lacks ends up here: log it, answer "no such name" at once."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 53))

    def loop():
        while True:
            packet, peer = sock.recvfrom(4096)
            if len(packet) < 17:
                continue
            name, end = _parse_question(packet)
            qtype = int.from_bytes(packet[end - 4:end - 2], "big")
            events.write(event="dns", host=name, qtype=qtype)
            flags = 0x8083 | (packet[2] & 0x01) << 8  # response, RA, NXDOMAIN; RD copied
            header = packet[:2] + flags.to_bytes(2, "big") + b"\x00\x01" + b"\x00" * 6
            sock.sendto(header + packet[12:end], peer)

    threading.Thread(target=loop, daemon=True).start()


def _remember_sni(tls_socket, server_name, _ctx):
    # Kept on the socket so that the request log can show which name the client asked for.
    tls_socket.netlab_sni = server_name


def serve(work):
    routes = Routes(os.path.join(work, "routes.json"))
    events = EventLog(os.path.join(work, "requests.jsonl"))
    certs = os.path.join(work, "certs")
    listeners = []
    for host, addr in lab.ADDRESSES.items():
        for port in (80, 443):
            listeners.append(Listener(host, addr, port, routes, events, certs))
    threads = [threading.Thread(target=l.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
               for l in listeners]
    for t in threads:
        t.start()

    serve_dns(events)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    with open(os.path.join(work, "server.ready.tmp"), "w") as f:
        f.write(str(os.getpid()))
    os.replace(os.path.join(work, "server.ready.tmp"), os.path.join(work, "server.ready"))
    stop.wait()

    # One after another each shutdown waits out a poll interval; in parallel they cost one.
    closers = [threading.Thread(target=l.shutdown) for l in listeners]
    for t in closers:
        t.start()
    for t in closers:
        t.join()
    for l in listeners:
        l.server_close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: server.py DIR")
    serve(sys.argv[1])
