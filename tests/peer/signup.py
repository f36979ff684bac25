"""The stateful frontend's sign-up, certificate-issuing, two-factor and password-change commands,
built from the wire layouts alone (u64 opaque is the request id; "prefix" is i32 build version,
i8 test mark, i8 client OS).

    0x08C3 CheckLoginV2    prefix, opaque, bytes login hash      -> 0x88B3 opaque, result
    0x08B3 CheckLogin      opaque, bytes login hash              -> 0x88B3
    0x08C2 NewUserV2       prefix, bytes credential, opaque, i32 login type, bytes password hash
    0x08B4 NewUser         bytes credential, opaque, i32 login type, bytes password hash
                           -> 0x8806 bytes (empty), opaque, result, bytes captcha, i32 ttl,
                              bytes session id, i32 session ttl
    0x08C5 NewUserLoginWithoutCaptcha  prefix, bytes login, opaque, bytes password hash
                           -> 0x88C5 opaque, result
    0x08C4 ContinueSessionV2  prefix, opaque, bytes session id   -> 0x88B8 opaque, result, i32 state
    0x08B8 ContinueSession    opaque, bytes session id           -> 0x88B8
    0x08B9 NewUserVerify   opaque, bytes code                    -> 0x88B9 opaque, result,
                                                                    bytes new captcha, bytes vCard
    0x08B6 ChangeCaptcha   opaque                                -> 0x8818 opaque, bytes captcha
    0x08B7 RepeatCode      opaque                                -> 0x8819 opaque
    0x0820 CertReq         opaque, bytes encryption CSR, bytes login CSR -> 0x8820 opaque, result,
                                                                    u64 reqId
    0x0821 CertMake        opaque, u64 reqId                     -> 0x8821 opaque, result, i64,
                              list<bytes> encryption certificates, list<bytes> login certificates
    0x0864 SetAccount2FAKey  opaque, bytes secret, bytes new code, bytes old code
                                                                 -> 0x8864 opaque, result
    0x0866 IsTwoFAEnabled  opaque                                -> 0x8866 opaque, result, bool
    0x0B31 ChangeLoginPassword  opaque, bytes old hash, bytes new hash -> 0x8B31 opaque, result
"""

from cryptography import x509
from cryptography.hazmat.primitives import serialization

import frames
import login
import qtstream
import totp

PREFIX = ["i32", "i8", "i8"]
REQUESTS = {
    0x08C3: PREFIX + ["u64", "bytes"],
    0x08B3: ["u64", "bytes"],
    0x08C2: PREFIX + ["bytes", "u64", "i32", "bytes"],
    0x08B4: ["bytes", "u64", "i32", "bytes"],
    0x08C5: PREFIX + ["bytes", "u64", "bytes"],
    0x08C4: PREFIX + ["u64", "bytes"],
    0x08B8: ["u64", "bytes"],
    0x08B9: ["u64", "bytes"],
    0x08B6: ["u64"],
    0x08B7: ["u64"],
    0x0820: ["u64", "bytes", "bytes"],
    0x0821: ["u64", "u64"],
    0x0864: ["u64", "bytes", "bytes", "bytes"],
    0x0866: ["u64"],
    0x0B31: ["u64", "bytes", "bytes"],
}
# Where the opaque sits in each request.
OPAQUE_AT = {code: types.index("u64") for code, types in REQUESTS.items()}
ANSWERS = {0x08C3: 0x88B3, 0x08B3: 0x88B3, 0x08C2: 0x8806, 0x08B4: 0x8806, 0x08C5: 0x88C5, 0x08C4: 0x88B8,
           0x08B8: 0x88B8, 0x08B9: 0x88B9, 0x08B6: 0x8818, 0x08B7: 0x8819, 0x0820: 0x8820, 0x0821: 0x8821,
           0x0864: 0x8864, 0x0866: 0x8866, 0x0B31: 0x8B31}
CODES = frozenset(REQUESTS)


def request_opaque(code, payload):
    """The opaque of a sign-up request wherever its layout puts it, or None when cut short."""
    try:
        values, _ = qtstream.decode_fields(REQUESTS[code][:OPAQUE_AT[code] + 1], payload)
    except (qtstream.CodecError, ValueError):
        return None
    return int(values[-1])


for _code in CODES:
    if OPAQUE_AT[_code] != 0:
        frames.OPAQUE_FINDERS[_code] = lambda payload, code=_code: request_opaque(code, payload)
# Requests that need a signed-in connection: any login, or a certificate login.
NEEDS_LOGIN = frozenset({0x0820, 0x0821})
NEEDS_ONLINE = frozenset({0x0864, 0x0866})

LOGIN_TAKEN, LOGIN_FREE = 1, 2
WRONG_CODE = 0x4000000600000025
SESSION_EXPIRED = 0x400000060000002B
WRONG_OLD_PASSWORD = 0x4000000200000020
NEW_KEY_CODE_WRONG = 0x400000020000003B
OLD_KEY_CODE_WRONG = 0x400000020000003D
# What the peer answers to a request it will not serve: not signed in as the command needs, an
# unknown reqId, a signing request that does not hold.
REJECTED = 0x4000000200000014


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


def _bytes(value):
    return b"" if value is None else bytes.fromhex(value)


def _code_matches(secret, code, at):
    return bool(code) and totp.matches(secret.decode("utf-8", "replace"), code.decode("utf-8", "replace"), at)


def answer_fields(code, opaque, result, extra=None):
    """The answer's fields for a result; extra holds the values after the result (defaults: empty)."""
    extra = extra or {}
    if code == 0x8806:
        return [("bytes", ""), ("u64", opaque), ("u64", result), ("bytes", extra.get("captcha", "")),
                ("i32", extra.get("ttl", 0)), ("bytes", extra.get("session_id", "")),
                ("i32", extra.get("session_ttl", 0))]
    if code == 0x8818:
        return [("u64", opaque), ("bytes", extra.get("captcha", ""))]
    if code == 0x8819:
        return [("u64", opaque)]
    head = [("u64", opaque), ("u64", result)]
    tails = {0x88B8: [("i32", extra.get("session_state", 0))],
             0x88B9: [("bytes", extra.get("captcha", "")), ("bytes", extra.get("vcard", ""))],
             0x8820: [("u64", extra.get("request_id", 0))],
             0x8821: [("i64", 0), ("list<bytes>", extra.get("encryption", [])),
                      ("list<bytes>", extra.get("login", []))],
             0x8866: [("bool", bool(extra.get("enabled", False)))]}
    return head + tails.get(code, [])


class Signup:
    """Answers the sign-up family from the users; state gives the users, the settings and the CA."""

    def __init__(self, state):
        self.state = state

    def handle(self, connection, code, payload):
        """-> (report, the answer's frames)."""
        try:
            values, rest = qtstream.decode_fields(REQUESTS[code], payload)
        except (qtstream.CodecError, ValueError) as error:
            return {"fault": "request cut short: %s" % error}, []
        opaque = int(values[OPAQUE_AT[code]])
        report = {"opaque": "%016x" % opaque}
        if rest:
            report["fault"] = "%d bytes after the request's fields" % (len(rest) // 2)
        answer = ANSWERS[code]
        forced = self.state.results.get(code)
        if forced is not None:
            result, extra = forced, {}
        elif code in NEEDS_LOGIN and connection.signed_in is None or (
                code in NEEDS_ONLINE and connection.signed_in != "certificate"):
            report["fault"] = "not signed in as the command needs"
            result, extra = REJECTED, {}
        else:
            result, extra = getattr(self, "_%04x" % code)(connection, values, report)
        report["result"] = str(result)
        return report, [frames.encode_frame(answer, _fields(answer_fields(answer, opaque, result, extra)))]

    # Login availability.
    def _08c3(self, connection, values, report):
        return self._check(_bytes(values[4]), report)

    def _08b3(self, connection, values, report):
        return self._check(_bytes(values[1]), report)

    def _check(self, login_hash, report):
        report["login_hash"] = login_hash.hex()
        return (LOGIN_TAKEN if self._known(login_hash) else LOGIN_FREE), {}

    def _known(self, login_hash):
        return login_hash in self.state.users.users or login_hash in self.state.accounts.passwords

    # Sign-up by login: the user exists at once and may sign in by password.
    def _08c5(self, connection, values, report):
        credential, password = _bytes(values[3]), _bytes(values[5])
        user_hash = self.state.users.hash_of(credential)
        report["login_hash"] = user_hash.hex()
        if self._known(user_hash):
            report["fault"] = "login taken"
            return LOGIN_TAKEN, {}
        self._complete(credential, password)
        return 0, {}

    # Sign-up by phone number or e-mail address: a session that waits for its code.
    def _08c2(self, connection, values, report):
        return self._new_user(connection, _bytes(values[3]), values[5], _bytes(values[6]), report)

    def _08b4(self, connection, values, report):
        return self._new_user(connection, _bytes(values[0]), values[2], _bytes(values[3]), report)

    def _new_user(self, connection, credential, login_type, password, report):
        settings = self.state.settings
        session = self.state.users.open_session(credential, login_type, password, settings["code"])
        self._issued(session)
        connection.session_id = session.id
        report.update(login_hash=self.state.users.hash_of(credential).hex(), session_id=session.id.hex(),
                      login_type=login_type)
        return 0, {"captcha": settings["captcha"], "ttl": settings["ttl"], "session_id": session.id.hex(),
                   "session_ttl": settings["session_ttl"]}

    def _issued(self, session):
        if self.state.on_code is not None:
            self.state.on_code(session)

    def _08c4(self, connection, values, report):
        return self._continue(connection, _bytes(values[4]), report)

    def _08b8(self, connection, values, report):
        return self._continue(connection, _bytes(values[1]), report)

    def _continue(self, connection, session_id, report):
        report["session_id"] = session_id.hex()
        if session_id not in self.state.users.sessions:
            report["fault"] = "no such session"
            return SESSION_EXPIRED, {}
        connection.session_id = session_id
        return 0, {"session_state": 0}

    def _session(self, connection, report):
        session = self.state.users.sessions.get(connection.session_id)
        if session is None:
            report["fault"] = "no session on this connection"
        else:
            report["session_id"] = session.id.hex()
        return session

    def _08b9(self, connection, values, report):
        session = self._session(connection, report)
        if session is None:
            return SESSION_EXPIRED, {}
        code = _bytes(values[1]).decode("utf-8", "replace")
        report["code_matches"] = code == session.code
        if code != session.code:
            return WRONG_CODE, {"captcha": self.state.settings["captcha"]}
        del self.state.users.sessions[session.id]
        connection.session_id = None
        user, existed = self._complete(session.credential, session.password)
        report.update(login_hash=user.hash.hex(), existed=existed)
        return 0, {"vcard": user.vcard.hex() if existed else ""}

    def _08b6(self, connection, values, report):
        return 0, {"captcha": self.state.settings["captcha"]}

    def _08b7(self, connection, values, report):
        session = self._session(connection, report)
        if session is not None:
            session.code = self.state.users.new_code(self.state.settings["code"])
            self._issued(session)
        return 0, {}

    def _complete(self, credential, password):
        user, existed = self.state.users.complete(credential, password)
        self.state.accounts.passwords[user.hash] = password
        return user, existed

    # Certificates: both requests signed by the test root, the common name set to the user hash.
    def _0820(self, connection, values, report):
        days = self.state.settings["cert_days"]
        common_name = connection.user_hash.hex()
        try:
            encryption = self.state.ca.issue_from_request(_bytes(values[1]), common_name, days)
            login_cert = self.state.ca.issue_from_request(_bytes(values[2]), common_name, days)
        except ValueError as error:
            report["fault"] = str(error)
            return REJECTED, {}
        cert_id = login.serial_id(login_cert)
        pem = serialization.Encoding.PEM
        request_id = self.state.users.issue(connection.user_hash, encryption.public_bytes(pem),
                                            login_cert.public_bytes(pem), cert_id, self.state.next_message_id())
        report.update(request_id=str(request_id), cert_id=str(cert_id), user_hash=common_name)
        return 0, {"request_id": request_id}

    def _0821(self, connection, values, report):
        request_id = int(values[1])
        report["request_id"] = str(request_id)
        issued = self.state.users.issued.get(request_id)
        if issued is None or issued[0] != connection.user_hash:
            report["fault"] = "no certificates issued under that reqId to this user"
            return REJECTED, {}
        user_hash, encryption_pem, login_pem, cert_id = issued
        self.state.accounts.certificates[cert_id] = x509.load_pem_x509_certificate(login_pem)
        self.state.users.bind_certificate(cert_id, user_hash)
        report["cert_id"] = str(cert_id)
        return 0, {"encryption": [encryption_pem.hex()], "login": [login_pem.hex()]}

    # Two-factor key and password change of the signed-in user. A new key comes with a code of its
    # own and an empty one (switching off) with a code of the kept key, each checked as the password
    # logins check theirs (totp.py, at "totp_clock"); a refused code leaves the kept key as it was.
    def _0864(self, connection, values, report):
        user = self.state.users.user(connection.user_hash)
        secret, new_code, old_code = _bytes(values[1]), _bytes(values[2]), _bytes(values[3])
        at = self.state.settings["totp_clock"]
        if secret:
            if not _code_matches(secret, new_code, at):
                report["fault"] = "the code is not the new key's"
                return NEW_KEY_CODE_WRONG, {}
        elif user.two_factor_key is not None and not _code_matches(user.two_factor_key, old_code, at):
            report["fault"] = "the code is not the kept key's"
            return OLD_KEY_CODE_WRONG, {}
        user.two_factor_key = secret if secret else None
        report["two_factor"] = user.two_factor_key is not None
        return 0, {}

    def _0866(self, connection, values, report):
        enabled = self.state.users.user(connection.user_hash).two_factor_key is not None
        report["enabled"] = enabled
        return 0, {"enabled": enabled}

    def _0b31(self, connection, values, report):
        if connection.signed_in is None:
            report["fault"] = "not signed in"
            return REJECTED, {}
        user = self.state.users.user(connection.user_hash)
        old, new = _bytes(values[1]), _bytes(values[2])
        current = user.password if user.password is not None else self.state.accounts.passwords.get(user.hash)
        if current is not None and current != old:
            report["fault"] = "old password differs"
            return WRONG_OLD_PASSWORD, {}
        user.password = new
        self.state.accounts.passwords[user.hash] = new
        return 0, {}
