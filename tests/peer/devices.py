"""The account's devices as the frontend keeps them: the list, the device of the connection, and
the answers to the device commands, built from the wire layouts alone.

    0x0825 list devices      opaque                 -> 0x8825 opaque, result, list of device records
    0x0824 rename current    opaque, name (bytes)   -> 0x8824 opaque, result
    0x0826 remove device     opaque, device hash    -> 0x8826 opaque, result
    0x0A27 deletion seen     (empty)                   no answer

A device record: server data (i64), device hash (u64), name (bytes, UTF-8), registered (datetime),
IP address (bytes, ASCII text), platform code (i8). A list is a u32 count and the records.
"""

import qtstream

LIST_DEVICES, RENAME_CURRENT, REMOVE_DEVICE, DELETION_SEEN = 0x0825, 0x0824, 0x0826, 0x0A27
ANSWER_BIT = 0x8000
CODES = frozenset({LIST_DEVICES, RENAME_CURRENT, REMOVE_DEVICE, DELETION_SEEN})
RECORD_TYPES = ["i64", "u64", "bytes", "datetime", "bytes", "i8"]
# What the removal answers for a hash the account does not have, unless the script says otherwise.
DEFAULT_MISSING_RESULT = 0x4000000200000027
REQUEST_TYPES = {LIST_DEVICES: ["u64"], RENAME_CURRENT: ["u64", "bytes"], REMOVE_DEVICE: ["u64", "u64"],
                 DELETION_SEEN: []}


class Device:
    def __init__(self, entry):
        self.server_data = qtstream.to_int(entry.get("server_data", 0))
        self.hash = qtstream.to_int(entry["hash"]) & 0xFFFFFFFFFFFFFFFF
        self.name = bytes.fromhex(entry["name_hex"]) if "name_hex" in entry else entry.get("name", "").encode("utf-8")
        self.registered = entry.get("registered")
        self.ip = entry.get("ip", "").encode("ascii")
        self.os = qtstream.to_int(entry.get("os", 0))

    def encode(self):
        return qtstream.encode_fields([[type_text, value] for type_text, value in zip(RECORD_TYPES, [
            self.server_data, self.hash, self.name.hex(), self.registered, self.ip.hex(), self.os])])

    def to_json(self):
        return {"server_data": str(self.server_data), "hash": str(self.hash),
                "name": self.name.decode("utf-8", "replace"), "name_hex": self.name.hex(),
                "registered": self.registered, "ip": self.ip.decode("ascii", "replace"), "os": self.os}


def encode_list(devices):
    return qtstream.encode_fields([["u32", len(devices)]]) + b"".join(device.encode() for device in devices)


class Devices:
    """The state the device commands read and change; off until the script switches it on."""

    def __init__(self):
        self.enabled = False
        self.devices = []
        self.current = None
        self.missing_result = DEFAULT_MISSING_RESULT
        # Forced result by request code; a forced failure changes nothing.
        self.results = {}
        self.deletions_seen = 0

    def configure(self, command):
        if "devices" in command:
            self.devices = [Device(entry) for entry in command["devices"]]
        if "current" in command:
            self.current = None if command["current"] is None else qtstream.to_int(command["current"])
        if "missing_result" in command:
            self.missing_result = qtstream.to_int(command["missing_result"])
        if "results" in command:
            self.results = {qtstream.to_int(code): qtstream.to_int(result)
                            for code, result in command["results"].items()}
        self.enabled = bool(command.get("on", True))

    def state(self):
        return {"on": self.enabled, "devices": [device.to_json() for device in self.devices],
                "current": None if self.current is None else str(self.current),
                "deletions_seen": self.deletions_seen}

    def handle(self, code, payload):
        """-> (report fields, answer payload or None)."""
        try:
            values, rest = qtstream.decode_fields(REQUEST_TYPES[code], payload)
        except (qtstream.CodecError, ValueError) as error:
            return {"fault": "request cut short: %s" % error}, None
        if rest:
            return {"fault": "%d bytes after the request's fields" % (len(rest) // 2)}, None
        if code == DELETION_SEEN:
            self.deletions_seen += 1
            return {}, None
        opaque = int(values[0])
        report = {"opaque": "%016x" % opaque}
        result = getattr(self, "_handle_%04x" % code)(values[1:], report)
        report["result"] = str(result)
        answer = qtstream.encode_fields([["u64", opaque], ["u64", result]])
        if code == LIST_DEVICES:
            answer += encode_list(self.devices if result == 0 else [])
        return report, answer

    def _forced(self, code):
        return self.results.get(code)

    def _handle_0825(self, values, report):
        forced = self._forced(LIST_DEVICES)
        report["count"] = len(self.devices) if not forced else 0
        return forced or 0

    def _handle_0824(self, values, report):
        name = bytes.fromhex(values[0]) if values[0] is not None else b""
        report["name_hex"] = name.hex()
        forced = self._forced(RENAME_CURRENT)
        if forced:
            return forced
        for device in self.devices:
            if device.hash == self.current:
                device.name = name
                report["renamed"] = str(device.hash)
        return 0

    def _handle_0826(self, values, report):
        device_hash = int(values[0])
        report["hash"] = str(device_hash)
        forced = self._forced(REMOVE_DEVICE)
        kept = [device for device in self.devices if device.hash != device_hash]
        rows = 0 if forced else len(self.devices) - len(kept)
        report["rows_deleted"] = rows
        if forced:
            return forced
        self.devices = kept
        return 0 if rows else self.missing_result
