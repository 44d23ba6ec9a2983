"""A fake of Cloudflare's REST API (client/v4) for the end-to-end tests, as
Cloudflare's API documentation describes it: every reply is the envelope
{"success", "errors": [{"code", "message", "error_chain"?}], "messages",
"result"} with "result_info" on lists; zones are listed by name
(GET /zones?name=), the DNS records of a zone by type and name
(GET /zones/ID/dns_records?type=&name=), changed in part
(PATCH /zones/ID/dns_records/RID) and created (POST /zones/ID/dns_records).
A token sees only the zones it may read and edits only with DNS edit rights.

It answers on api.cloudflare.com's own name inside the harness: the name is
added to the lab's hosts file, and its certificate is signed by the lab's CA,
so the program talks to it exactly as it would to Cloudflare.
"""

import http.server
import json
import os
import socketserver
import ssl
import subprocess
import tempfile
import threading
import urllib.parse
import uuid

API_HOST = "api.cloudflare.com"
ADDRESS = "127.0.6.1"  # outside the lab's own plan
BASE = "/client/v4"

INVALID_TOKEN = (401, [{"code": 1000, "message": "Invalid API Token"}])
BAD_HEADER = (400, [{"code": 6003, "message": "Invalid request headers",
                     "error_chain": [{"code": 6111,
                                      "message": "Invalid format for Authorization header"}]}])
NO_PERMISSION = (403, [{"code": 10000, "message": "Authentication error"}])
NO_RECORD = (404, [{"code": 81044, "message": "Record does not exist."}])
NO_ZONE = (404, [{"code": 7003, "message": "Could not route to /zones/x/dns_records, perhaps "
                                           "your object identifier is invalid?"}])
RATE_LIMITED = (429, [{"code": 971, "message": "Please wait and consider throttling your "
                                               "request speed"}])


def _new_id():
    return uuid.uuid4().hex  # the API's ids are 32 hex digits


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class FakeCloudflare:
    def __init__(self, lab):
        self.lab = lab
        self._lock = threading.Lock()
        self.clear()
        certs = os.path.join(lab.dir, "certs")
        self._folder = tempfile.mkdtemp(prefix="cloudflare.", dir=lab.dir)
        cert = os.path.join(self._folder, "api.pem")
        key = os.path.join(self._folder, "api.key")
        subprocess.run(
            ["openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt",
             "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
             "-subj", f"/CN={API_HOST}", "-CA", os.path.join(certs, "ca.pem"),
             "-CAkey", os.path.join(certs, "ca.key"), "-addext", f"subjectAltName=DNS:{API_HOST}",
             "-addext", "basicConstraints=critical,CA:FALSE",
             "-addext", "extendedKeyUsage=serverAuth"],
            check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            # Connections stay open between requests, as the API's do.
            protocol_version = "HTTP/1.1"
            # Headers and body go out in two writes; Nagle's algorithm would
            # hold the second until the client's delayed ACK.
            disable_nagle_algorithm = True

            def log_message(self, *_args):
                pass

            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                status, payload, headers = fake._answer(self.command, self.path, self.headers,
                                                        body)
                data = json.dumps(payload).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = _serve

        self._server = _Server((ADDRESS, 443), Handler)
        self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def install(self):
        """Makes the API's name resolve to the fake; again after each lab.reset()."""
        self.lab.add_host(API_HOST, ADDRESS)

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    # -- state -----------------------------------------------------------------

    def clear(self):
        with self._lock:
            self.zones = {}    # id -> name
            self.records = {}  # id -> record
            self.tokens = {}   # token -> {"zone_read", "dns_edit"}
            self.requests = []
            self._queued = []

    def add_zone(self, name):
        zone_id = _new_id()
        self.zones[zone_id] = name
        return zone_id

    def add_record(self, zone_id, type_, name, content, ttl=1, proxied=False, comment=None):
        record = {"id": _new_id(), "zone_id": zone_id, "zone_name": self.zones[zone_id],
                  "type": type_, "name": name, "content": content, "ttl": ttl,
                  "proxied": proxied, "proxiable": True, "comment": comment, "tags": [],
                  "meta": {}, "created_on": "2026-12-01T10:00:00.000000Z",
                  "modified_on": "2026-12-01T10:00:00.000000Z"}
        self.records[record["id"]] = record
        return record

    def allow(self, token, zone_read=True, dns_edit=True):
        self.tokens[token] = {"zone_read": zone_read, "dns_edit": dns_edit}

    def answer_next(self, error, headers=()):
        """The next request gets this (status, errors) answer, whatever it asks."""
        self._queued.append((error, list(headers)))

    def records_of(self, name, type_):
        return [r for r in self.records.values() if r["name"] == name and r["type"] == type_]

    # -- answers ---------------------------------------------------------------

    @staticmethod
    def _envelope(result, errors=(), info=None):
        payload = {"success": not errors, "errors": list(errors), "messages": [],
                   "result": result}
        if info is not None:
            payload["result_info"] = info
        return payload

    def _failure(self, error, headers=()):
        status, errors = error
        return status, self._envelope(None, errors), list(headers)

    def _list(self, items):
        info = {"page": 1, "per_page": 100, "count": len(items), "total_count": len(items),
                "total_pages": 1}
        return 200, self._envelope(items, info=info), []

    def _answer(self, method, target, headers, body):
        url = urllib.parse.urlsplit(target)
        query = dict(urllib.parse.parse_qsl(url.query))
        try:
            sent = json.loads(body) if body else None
        except ValueError:
            sent = "not JSON"
        with self._lock:
            self.requests.append({"method": method, "path": url.path, "query": query,
                                  "body": sent, "headers": dict(headers.items())})
            if self._queued:
                return self._failure(*self._queued.pop(0))
            return self._route(method, url.path, query, headers, sent)

    def _route(self, method, path, query, headers, sent):
        scheme, _, token = (headers.get("Authorization") or "").partition(" ")
        if scheme != "Bearer" or not token:
            return self._failure(BAD_HEADER)
        rights = self.tokens.get(token)
        if rights is None:
            return self._failure(INVALID_TOKEN)
        if not path.startswith(BASE + "/zones"):
            return self._failure((404, [{"code": 7000, "message": "No route for that URI"}]))
        parts = path[len(BASE):].strip("/").split("/")
        if parts == ["zones"] and method == "GET":
            # A token lists only the zones it may read.
            zones = [{"id": zid, "name": name, "status": "active"}
                     for zid, name in self.zones.items()
                     if rights["zone_read"] and ("name" not in query or query["name"] == name)]
            return self._list(zones)
        if len(parts) < 3 or parts[2] != "dns_records":
            return self._failure((404, [{"code": 7000, "message": "No route for that URI"}]))
        zone_id = parts[1]
        if zone_id not in self.zones:
            return self._failure(NO_ZONE)
        if not rights["dns_edit"]:
            return self._failure(NO_PERMISSION)
        in_zone = [r for r in self.records.values() if r["zone_id"] == zone_id]
        if len(parts) == 3 and method == "GET":
            found = [r for r in in_zone
                     if query.get("type", r["type"]) == r["type"]
                     and query.get("name", r["name"]) == r["name"]]
            return self._list(found)
        if len(parts) == 3 and method == "POST":
            record = self.add_record(zone_id, sent["type"], sent["name"], sent["content"],
                                     sent.get("ttl", 1), sent.get("proxied", False),
                                     sent.get("comment"))
            return 200, self._envelope(record), []
        if len(parts) == 4 and method == "PATCH":
            record = self.records.get(parts[3])
            if record is None or record["zone_id"] != zone_id:
                return self._failure(NO_RECORD)
            for field in ("content", "ttl", "proxied", "comment"):
                if field in sent:
                    record[field] = sent[field]
            record["modified_on"] = "2027-01-01T00:00:00.000000Z"
            return 200, self._envelope(record), []
        return self._failure((405, [{"code": 10405, "message": "Method not allowed"}]))
