"""A push service for the tests: HTTPS and plain HTTP on 127.0.0.1.

Answers as ntfy, Gotify, Matrix and a webhook receiver document it, and as a
few servers that misbehave. Every request is appended as one JSON line to
FOLDER/requests.jsonl. Prints "HTTPS_PORT HTTP_PORT" once both listen.

usage: push_server.py FOLDER CERT KEY
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder, cert, key = sys.argv[1:4]
lock = threading.Lock()
ports = {}


def record(handler, body):
    entry = {
        "method": handler.command,
        "path": handler.path,
        "headers": {k.lower(): v for k, v in handler.headers.items()},
        "body": body.decode("utf-8", "replace"),
        "tls": isinstance(handler.connection, ssl.SSLSocket),
        "peer_port": handler.client_address[1],
    }
    with lock, open(os.path.join(folder, "requests.jsonl"), "a", encoding="utf-8") as out:
        out.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json", extra=()):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record(self, body)
        path = self.path
        auth = self.headers.get("Authorization", "")
        if path == "/silent":
            time.sleep(30)
            return
        if path == "/fail":
            return self.reply(500, "Internal trouble\nat line two", "text/plain")
        if path == "/endless":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b"x" * 4096 + b"\n")
            except OSError:
                pass
            return
        if path == "/to-http":
            target = "http://127.0.0.1:%d/hook" % ports["http"]
            return self.reply(301, "", extra=[("Location", target)])
        if path == "/loop":
            return self.reply(302, "", extra=[("Location", "/loop")])
        if path == "/moved":
            return self.reply(307, "", extra=[("Location", "/hook")])
        if path.startswith("/_matrix/client/v3/rooms/"):
            return self.matrix(path, auth)
        if path == "/message" and self.command == "POST":
            if auth != "Bearer gotify-app-token":
                return self.reply(401, '{"error":"Unauthorized","errorCode":401}')
            sent = json.loads(body)
            return self.reply(200, json.dumps({"id": 7, "appid": 1, **sent}))
        if path.startswith("/alerts") and self.command == "POST":
            return self.reply(200, json.dumps({"id": "m1", "event": "message",
                                               "topic": path[1:]}))
        return self.reply(200, "ok\nsecond line", "text/plain")

    def matrix(self, path, auth):
        if auth != "Bearer matrix-access-token":
            return self.reply(401, '{"errcode":"M_UNKNOWN_TOKEN","error":"Unknown token"}')
        if "/state/m.room.encryption" in path:
            if "encrypted" in path:
                return self.reply(200, '{"algorithm":"m.megolm.v1.aes-sha2"}')
            return self.reply(404, '{"errcode":"M_NOT_FOUND","error":"Event not found."}')
        if "/send/m.room.message/" in path and self.command == "PUT":
            return self.reply(200, '{"event_id":"$event1"}')
        return self.reply(404, '{"errcode":"M_UNRECOGNIZED"}')

    do_GET = do_POST = do_PUT = handle_any


def serve(server):
    server.daemon_threads = True
    server.serve_forever()


# A round of alerts connects all at once.
ThreadingHTTPServer.request_queue_size = 1024
secure = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
# Each connection's handshake in its own thread: done in accept, one slow
# client would hold up every other.
secure.socket = context.wrap_socket(secure.socket, server_side=True,
                                    do_handshake_on_connect=False)
plain = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ports["https"] = secure.server_address[1]
ports["http"] = plain.server_address[1]
threading.Thread(target=serve, args=(plain,), daemon=True).start()
print(ports["https"], ports["http"], flush=True)
serve(secure)
