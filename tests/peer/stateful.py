"""The stateful frontend: the users and what the sign-up and contact commands do to them, with the
settings the script gives ({"op": "stateful", ...} in peer.py's doc)."""

import contacts
import qtstream
import signup
import users

DEFAULT_SETTINGS = {"code": None, "captcha": "", "ttl": 180, "session_ttl": 600, "cert_days": 365, "groups": {}}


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
        self.signup = signup.Signup(self)
        self.contacts = contacts.Contacts(self)

    def configure(self, command):
        for key in ("ttl", "session_ttl", "cert_days"):
            if key in command:
                self.settings[key] = qtstream.to_int(command[key])
        if "cert_days" in command and self.settings["cert_days"] < 1:
            raise ValueError("cert_days must be 1 or more")
        if "code" in command:
            self.settings["code"] = None if command["code"] is None else str(command["code"])
        if "captcha" in command:
            self.settings["captcha"] = command["captcha"]
        if "groups" in command:
            self.settings["groups"] = {qtstream.to_int(group_id): list(members)
                                       for group_id, members in command["groups"].items()}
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
        return self.enabled and (code in signup.CODES or code in contacts.CODES)

    def handles_body(self, code):
        return self.enabled and code in contacts.CHUNKED

    def state(self, hex_fields):
        result = {"on": self.enabled}
        result.update(self.users.state(hex_fields))
        return result
