"""The stateful frontend: the users and what the sign-up and contact commands do to them, the
encryption certificates it answers for them (encryption_certs.py), with the settings the script
gives ({"op": "stateful", ...} in peer.py's doc)."""

import account_devices
import calls
import contacts
import encryption_certs
import groups
import qtstream
import signup
import users

DEFAULT_SETTINGS = {"code": None, "captcha": "", "ttl": 180, "session_ttl": 600, "cert_days": 365, "groups": {},
                    "invite": False, "url_prefix": groups.DEFAULT_URL_PREFIX, "totp_clock": None}


class State:
    def __init__(self, ca, accounts):
        self.enabled = False
        self.ca = ca
        # The login's accounts: passwords of the users made here, certificates issued here.
        self.accounts = accounts
        self.users = users.Users()
        self.settings = dict(DEFAULT_SETTINGS)
        # Request code -> forced result (changes nothing).
        self.results = {}
        # Answer code -> the number of parts an answer in parts comes in (0: pieces of 65000 bytes;
        # for 0x8B47 0 is the whole answer).
        self.parts = {}
        # Answer code -> how many parts of an answer in parts go out before the rest waits for
        # {"op": "release"}.
        self.hold = {}
        # Request code -> how many of its next answers wait whole for {"op": "release"}.
        self.late = {}
        # Parts held back: [(connection id, request code, frames)], oldest first.
        self.held = []
        self.signup = signup.Signup(self)
        self.contacts = contacts.Contacts(self)
        self.group_chats = groups.Groups(self)
        self.calls = calls.Calls(self)
        self.encryption_certs = encryption_certs.EncryptionCerts(self)
        self.account_devices = account_devices.AccountDevices(self)
        # Called with each sign-up session as its code is drawn: service.py's --log-codes.
        self.on_code = None
        accounts.two_factor_of = self._two_factor_of
        accounts.certificate_refusal = self._certificate_refusal

    def _two_factor_of(self, login_hash):
        user = self.users.users.get(login_hash) if self.enabled else None
        if user is None or user.two_factor_key is None:
            return None
        return user.two_factor_key, self.settings["totp_clock"]

    def _certificate_refusal(self, cert_id):
        return self.account_devices.refusal_of(cert_id) if self.enabled else None

    def configure(self, command):
        for key in ("ttl", "session_ttl", "cert_days"):
            if key in command:
                self.settings[key] = qtstream.to_int(command[key])
        if "cert_days" in command and self.settings["cert_days"] < 1:
            raise ValueError("cert_days must be 1 or more")
        if "code" in command:
            self.settings["code"] = None if command["code"] is None else str(command["code"])
        if "invite" in command:
            self.settings["invite"] = bool(command["invite"])
        if "url_prefix" in command:
            self.settings["url_prefix"] = str(command["url_prefix"])
        if "hold" in command:
            self.hold = {qtstream.to_int(code) & 0x7FFF: qtstream.to_int(count)
                         for code, count in command["hold"].items()}
        if "late" in command:
            self.late = {qtstream.to_int(code) & 0x7FFF: qtstream.to_int(count)
                         for code, count in command["late"].items()}
        self.group_chats.configure(command)
        self.calls.configure(command)
        if "captcha" in command:
            self.settings["captcha"] = command["captcha"]
        if "groups" in command:
            self.settings["groups"] = {qtstream.to_int(group_id): list(members)
                                       for group_id, members in command["groups"].items()}
        if "totp_clock" in command:
            clock = command["totp_clock"]
            self.settings["totp_clock"] = None if clock is None else qtstream.to_int(clock)
        if "clock_ms" in command:
            self.users.clock = None if command["clock_ms"] is None else qtstream.to_int(command["clock_ms"])
        if "results" in command:
            self.results = {qtstream.to_int(code): qtstream.to_int(result)
                            for code, result in command["results"].items()}
        if "parts" in command:
            self.parts = {qtstream.to_int(code) & 0x7FFF: qtstream.to_int(count)
                          for code, count in command["parts"].items()}
        self.enabled = bool(command.get("on", True))

    def handles(self, code):
        return self.enabled and (code in signup.CODES or code in contacts.CODES or code in groups.CODES
                                 or code in calls.CODES)

    def handles_body(self, code):
        return self.enabled and (code in contacts.CHUNKED or code in groups.CHUNKED or code in calls.CHUNKED)

    def state(self, hex_fields):
        result = {"on": self.enabled}
        result.update(self.users.state(hex_fields))
        return result

    def groups_state(self, hex_fields):
        result = {"on": self.enabled, "held": [{"conn": conn, "code": code, "parts": len(held)}
                                                for conn, code, held in self.held]}
        result.update(self.group_chats.state_json(hex_fields))
        return result
