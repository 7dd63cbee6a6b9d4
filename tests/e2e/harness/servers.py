"""The network a test's pages live on: a TLS server, a plain-HTTP server and a
CONNECT proxy, all on loopback and all threads of the test process.

The product reaches every origin through the proxy (https_proxy/http_proxy),
so no name is ever resolved: every CONNECT, for any host and any port, is
tunnelled to the one TLS server, and every absolute-URI request is forwarded
to the one plain server. Both servers pick the page from the Host header, so
"https://app.velmo.example:8443" and "https://app.velmo.example" are
different sites although they land on the same socket. The proxy's log is
the record of every host the product reached.
"""

import json
import select
import socket
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

RESULT_PATH = "/__result"
DEFAULT_PORTS = {"http": 80, "https": 443}


def origin_of(url):
    """Scheme, host and non-default port of an absolute URL, lower-cased."""
    parts = urlsplit(url)
    return _origin(parts.scheme, parts.netloc.rpartition("@")[2])


def _origin(scheme, authority):
    scheme = scheme.lower()
    host, sep, port = authority.lower().rpartition(":")
    if not sep or "]" in port:
        host, port = authority.lower(), ""
    if port == str(DEFAULT_PORTS.get(scheme)):
        port = ""
    return f"{scheme}://{host}" + (f":{port}" if port else "")


class Stream:
    """A body sent piece by piece: `length` bytes in all are announced, and
    the pieces that `pieces()` yields (bytes; it may block) are sent as they
    come, for each request anew. Pieces that end early leave the transfer
    unfinished: the connection is closed."""

    def __init__(self, length, pieces):
        self.length = length
        self.pieces = pieces


class Hangup:
    """A body that is never sent: the server closes the connection without
    an answer, so the client's load fails as on a network that went down."""


class Sites:
    """Pages by origin and path (the query is not part of the key). Pages
    under the origin "*" are served on every origin."""

    def __init__(self):
        self._pages = {}
        self._lock = threading.Lock()

    def add(self, url, body, content_type="text/html; charset=utf-8", headers=None,
            status=200, delay=0):
        """headers: extra response headers, e.g. a content security policy;
        a Cache-Control of the page's own replaces the default "no-store",
        which keeps pages out of the back/forward cache.
        status: the response's status (204 sends no body; e.g. 302 with a
        Location header); delay: seconds to wait before answering, for a
        navigation that stays pending."""
        if isinstance(body, str):
            body = body.encode()
        # body may also be a Stream or a Hangup
        if url.startswith("*/"):
            key = ("*", url[1:])
        else:
            key = (origin_of(url), urlsplit(url).path or "/")
        with self._lock:
            self._pages[key] = (content_type, body, dict(headers or {}), status, delay)

    def find(self, origin, path):
        with self._lock:
            return self._pages.get((origin, path)) or self._pages.get(("*", path))


class Log:
    """A list that threads append to and tests wait on."""

    def __init__(self):
        self._items = []
        self._changed = threading.Condition()

    def append(self, item):
        with self._changed:
            self._items.append(item)
            self._changed.notify_all()

    def items(self):
        with self._changed:
            return list(self._items)

    def __len__(self):
        with self._changed:
            return len(self._items)

    def wait_for(self, predicate, timeout, start=0):
        """The first item from index `start` on that satisfies predicate, or
        None after timeout."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for item in self._items[start:]:
                    if predicate(item):
                        return item
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self._changed.wait(remaining)


class _PageHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30
    scheme = None  # set by the server class

    def log_message(self, format, *args):
        pass

    def _answer(self, status, body=b"", content_type="text/plain", headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        if not any(name.lower() == "cache-control" for name in (headers or {})):
            self.send_header("Cache-Control", "no-store")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Allow-Headers", "*")
        if self.headers.get("Connection", "").lower() == "close":
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _handle(self):
        world = self.server.world
        origin = _origin(self.scheme, self.headers.get("Host", ""))
        path = urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        world.requests.append({
            "origin": origin, "method": self.command, "target": self.path,
            "sni": getattr(self.connection, "velmo_sni", None),
            "cookie": self.headers.get("Cookie"),
            # What a reload asked of the caches on the way.
            "cache_control": self.headers.get("Cache-Control"),
            "pragma": self.headers.get("Pragma"),
        })
        if self.command == "OPTIONS":
            return self._answer(204)
        if path == RESULT_PATH and self.command == "POST":
            text = body.decode("utf-8", "replace")
            try:
                report = json.loads(text)
            except ValueError:
                report = text
            world.results.append({"origin": origin, "report": report})
            return self._answer(204)
        page = world.sites.find(origin, path)
        if page is None:
            return self._answer(404, f"no page at {origin}{path}\n".encode())
        content_type, content, headers, status, delay = page
        if delay:
            time.sleep(delay)
        if isinstance(content, Stream):
            return self._stream(content, content_type, headers)
        if isinstance(content, Hangup):
            self.close_connection = True
            return
        self._answer(status, b"" if status == 204 else content, content_type, headers)

    def _stream(self, stream, content_type, headers):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(stream.length))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()
        for piece in stream.pieces():
            self.wfile.write(piece)
            self.wfile.flush()
        self.close_connection = True

    do_GET = do_POST = do_HEAD = do_OPTIONS = _handle


class _PlainHandler(_PageHandler):
    scheme = "http"


class _TLSHandler(_PageHandler):
    scheme = "https"


def _quiet_about_dropped_connections(server, request, client_address):
    # Clients drop connections all the time (navigation, a refused
    # certificate); only unexpected errors are worth a traceback.
    error = sys.exc_info()[1]
    if not isinstance(error, (ConnectionError, TimeoutError, ssl.SSLError)):
        socketserver.BaseServer.handle_error(server, request, client_address)


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    handle_error = _quiet_about_dropped_connections

    def __init__(self, handler, world):
        self.world = world
        super().__init__(("127.0.0.1", 0), handler)

    @property
    def port(self):
        return self.server_address[1]


class _TLSServer(_Server):
    """Shakes hands in the connection's own thread, so that one slow or
    failing client never holds up the others."""

    def __init__(self, world, certificate, key):
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(certificate, key)
        self._context.sni_callback = self._note_server_name
        super().__init__(_TLSHandler, world)

    @staticmethod
    def _note_server_name(tls_socket, server_name, context):
        tls_socket.velmo_sni = server_name

    def finish_request(self, request, client_address):
        request = self._context.wrap_socket(request, server_side=True,
                                            do_handshake_on_connect=False)
        record = {"sni": None, "handshake": "ok"}
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError) as error:
            record["handshake"] = str(error)
        record["sni"] = getattr(request, "velmo_sni", None)
        self.world.handshakes.append(record)
        if record["handshake"] == "ok":
            super().finish_request(request, client_address)
        else:
            request.close()


def _read_head(sock):
    """The request head up to the blank line, and whatever came after it."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("client closed before the request head ended")
        data += chunk
        if len(data) > 1 << 20:
            raise ConnectionError("request head too long")
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def _relay(a, b):
    """Copy both ways until either side closes."""
    while True:
        readable, _, _ = select.select([a, b], [], [], 60)
        if not readable:
            return
        for source in readable:
            data = source.recv(65536)
            if not data:
                return
            (b if source is a else a).sendall(data)


_HOP_BY_HOP = ("connection", "proxy-connection", "keep-alive",
               "proxy-authorization")


class _ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        world = self.server.world
        client = self.request
        client.settimeout(60)
        try:
            head, rest = _read_head(client)
        except (ConnectionError, OSError):
            return
        request_line, *header_lines = head.split("\r\n")
        try:
            method, target, version = request_line.split(" ")
        except ValueError:
            client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        if method == "CONNECT":
            world.proxied.append(target.lower())
            upstream = socket.create_connection(("127.0.0.1", world.tls_port))
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            with upstream:
                if rest:
                    upstream.sendall(rest)
                _relay(client, upstream)
            return
        parts = urlsplit(target)
        if parts.scheme != "http" or not parts.netloc:
            client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            return
        authority = parts.netloc.lower()
        world.proxied.append(authority if ":" in authority else authority + ":80")
        origin_form = (parts.path or "/") + (f"?{parts.query}" if parts.query else "")
        headers = [h for h in header_lines
                   if h.split(":", 1)[0].strip().lower() not in _HOP_BY_HOP]
        # One request per upstream connection keeps the log exact: the next
        # request, maybe for another host, comes on a new connection.
        forwarded = "\r\n".join([f"{method} {origin_form} {version}", *headers,
                                 "Connection: close", "", ""]).encode("latin-1")
        upstream = socket.create_connection(("127.0.0.1", world.plain_port))
        with upstream:
            upstream.sendall(forwarded + rest)
            _relay(client, upstream)


class _Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    block_on_close = False
    handle_error = _quiet_about_dropped_connections
    allow_reuse_address = True

    def __init__(self, world):
        self.world = world
        super().__init__(("127.0.0.1", 0), _ProxyHandler)


class Network:
    """The three servers and what they saw.

    sites      pages to serve (fill it in before or after start)
    results    reports that pages POSTed to /__result on any origin:
               {"origin": ..., "report": parsed JSON or text}
    requests   every request either server answered, with its Cookie,
               Cache-Control and Pragma headers
    proxied    every host:port the proxy was asked for, in order
    handshakes every TLS handshake: {"sni", "handshake": "ok" or the error}
    """

    def __init__(self, ca, sites=None):
        self.sites = sites or Sites()
        self.results = Log()
        self.requests = Log()
        self.proxied = Log()
        self.handshakes = Log()
        self._tls = _TLSServer(self, ca.server_certificate, ca.server_key)
        self._plain = _Server(_PlainHandler, self)
        self._proxy = _Proxy(self)
        self._threads = [
            threading.Thread(target=s.serve_forever, name=name, daemon=True,
                             kwargs={"poll_interval": 0.1})
            for s, name in ((self._tls, "tls"), (self._plain, "plain"),
                            (self._proxy, "proxy"))
        ]
        for thread in self._threads:
            thread.start()

    @property
    def tls_port(self):
        return self._tls.port

    @property
    def plain_port(self):
        return self._plain.port

    @property
    def proxy_url(self):
        return f"http://127.0.0.1:{self._proxy.server_address[1]}"

    def wait_for_result(self, predicate, timeout):
        item = self.results.wait_for(lambda r: predicate(r["report"]), timeout)
        return item and item["report"]

    def summary(self):
        lines = ["proxy was asked for: " + (", ".join(self.proxied.items()) or "nothing")]
        lines += ["TLS handshakes:"] + [f"  {h}" for h in self.handshakes.items()]
        lines += ["requests:"] + [f"  {r['method']} {r['origin']}{r['target']}"
                                  for r in self.requests.items()]
        lines += ["results:"] + [f"  from {r['origin']}: {json.dumps(r['report'], ensure_ascii=False)}"
                                 for r in self.results.items()]
        return "\n".join(lines)

    def close(self):
        for server in (self._proxy, self._tls, self._plain):
            server.shutdown()
            server.server_close()
