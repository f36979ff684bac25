"""The desktop's update manifest, as the product's download site would publish it, on plain HTTP of
the service's host (the "updates" listener; its port is "updates_port" of the service's "listening"
event).

    GET /desktop/manifest.json   {"linux": {"buildVersion", "versionString", "downloadUrl",
                                 "changelogUrl", "releaseDate", "size", "hash"}}
    GET /desktop/changelog.txt   the published build's change log, UTF-8 text
    GET /desktop/download        a small HTML page standing for the download page

A build number packs its version as major * 10000 + minor * 100 + patch, as the desktop's does.
Until a build is published the manifest names build 0, which no desktop build is older than. The
download and change-log addresses are on the manifest's own origin, as the desktop requires.

Command (service.py takes it on stdin):
    {"op": "publish_build", "version": "9.0.0", "changelog": TEXT (optional), "manifest": TEXT (optional)}
        -> {"build": N, "manifest_url"}: from now on the manifest names that build; "manifest"
        replaces the manifest's body by that text as it stands (a body that is not JSON, say).
    {"op": "updates_state"}   -> {"requested": the paths asked for so far, in order}
"""

import asyncio
import json

import ports

MANIFEST_PATH = "/desktop/manifest.json"
CHANGELOG_PATH = "/desktop/changelog.txt"
DOWNLOAD_PATH = "/desktop/download"
MAX_HEAD = 16 * 1024


def build_number(version):
    """ "major.minor.patch" -> its build number; ValueError for another form or a part past 99."""
    parts = [int(part) for part in version.split(".")]
    if len(parts) != 3 or any(part < 0 for part in parts) or parts[1] > 99 or parts[2] > 99:
        raise ValueError("a version is major.minor.patch, minor and patch below 100: %r" % version)
    return parts[0] * 10000 + parts[1] * 100 + parts[2]


class Updates:
    def __init__(self, host):
        self.host = host
        self.port = 0
        self.server = None
        self.version = "0.0.0"
        self.changelog = ""
        self.body = None
        self.requested = []

    def origin(self):
        return "http://%s:%d" % (self.host, self.port)

    def publish(self, version, changelog="", body=None):
        """The build of that version from now on -> its build number."""
        build = build_number(version)
        self.version = version
        self.changelog = changelog
        self.body = body
        return build

    def manifest(self):
        if self.body is not None:
            return self.body.encode("utf-8")
        entry = {"buildVersion": build_number(self.version), "versionString": self.version,
                 "downloadUrl": self.origin() + DOWNLOAD_PATH, "changelogUrl": self.origin() + CHANGELOG_PATH,
                 "releaseDate": "2026-01-01T00:00:00Z", "size": 0, "hash": ""}
        return json.dumps({"linux": entry}).encode("utf-8")

    def answer(self, path):
        """(status, content type, body) for a GET of path."""
        if path == MANIFEST_PATH:
            return 200, "application/json", self.manifest()
        if path == CHANGELOG_PATH:
            return 200, "text/plain; charset=utf-8", self.changelog.encode("utf-8")
        if path == DOWNLOAD_PATH:
            page = "<html><body><h1>Zorbel %s</h1></body></html>" % self.version
            return 200, "text/html; charset=utf-8", page.encode("utf-8")
        return 404, "text/plain", b"not found"

    async def start(self, plan=None):
        plan = plan or ports.Plan.fresh()
        self.server = await ports.server_on(plan, "updates", lambda port: asyncio.start_server(
            self.handle, self.host, port, limit=MAX_HEAD))
        self.port = self.server.sockets[0].getsockname()[1]
        return {"updates_port": self.port}

    def close(self):
        if self.server is not None:
            self.server.close()

    async def handle(self, reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
            method, target = head.split(b"\r\n", 1)[0].decode("latin-1").split(" ")[:2]
            path = target.split("?", 1)[0]
            self.requested.append(path)
            status, content_type, body = self.answer(path) if method == "GET" else (405, "text/plain", b"")
            reason = {200: "OK", 404: "Not Found", 405: "Method Not Allowed"}[status]
            writer.write(("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                          % (status, reason, content_type, len(body))).encode("latin-1") + body)
            await writer.drain()
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ValueError, ConnectionError):
            pass
        finally:
            writer.close()


class UpdatesScript:
    """The command of the updates listener."""

    def __init__(self, updates):
        self.updates = updates

    def op_publish_build(self, command):
        build = self.updates.publish(str(command.get("version", "")), str(command.get("changelog", "")),
                                     command.get("manifest"))
        return {"build": build, "manifest_url": self.updates.origin() + MANIFEST_PATH}

    def op_updates_state(self, command):
        return {"requested": list(self.updates.requested)}
