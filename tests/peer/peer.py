#!/usr/bin/env python3
"""A scriptable frontend server for the client's tests.

    peer.py --ca-cert ROOT.pem --ca-key ROOT.key [--host 127.0.0.1] [--certificate test|other|impostor]

It listens with TLS 1.3 (curve P-256) on a free port of the host, with a fresh P-256 certificate
for that address issued by the given root CA, and prints {"event": "listening", "port": N}.
At start it also makes two roots of its own that nobody trusts, each issuing a certificate for the
same address: "other" (its own name) and "impostor" (the given root's name, another key).
--certificate chooses the one new connections show until a config says otherwise.
It then reads one JSON object a line on stdin and writes one a line on stdout. It ends when stdin
closes or on {"op": "quit"}.

Commands. Any command may carry "id"; the peer answers it with {"event": "done", "id": ...} plus
the command's results, or {"event": "error", "id": ..., "message": ...}.

    {"op": "on", "code": C, ...ACTION}     rule for every frame with code C the peer receives
    {"op": "on", "event": "encrypted", ...ACTION}   rule for each finished TLS handshake
        ACTION: "reply": SEND (optional), "close": true|"abort" (optional, after the reply),
                "times": N (rule fires N times, default: always). No reply and no close: silence.
        A new rule for the same trigger replaces the old one.
    {"op": "off", "code": C} / {"op": "off", "event": "encrypted"}   drop that rule
    {"op": "send", "conn": K, ...SEND}     send now on connection K (default: the newest open one)
    {"op": "close", "conn": K, "abort": false, "after_frames": 0}   close (close_notify, FIN) or
        abort (RST, no close_notify), now or once N more frames came in
    {"op": "layout", "code": C, "types": [T, ...]}   frame reports of code C carry "fields"
    {"op": "config", "tls": "on"|"silent", "report_reads": bool, "certificate": "test"|"other"|
        "impostor", "drop_after_frames": N|null, "drop": "close"|"abort", "hex_limit": N}
        Each key is kept until changed or reset; all but report_reads and hex_limit apply to
        connections accepted afterwards. "silent": never answer the TLS handshake; report_reads:
        report each decrypted read; certificate: the root whose certificate the handshake shows;
        drop_after_frames: drop each connection (as "drop" says) once it sent N frames, 0: right
        after the handshake; hex_limit: payloads and bodies above N bytes are reported by their
        SHA-256 only (default 1 MiB).
    {"op": "roots"}   -> "test", "other", "impostor": each root's certificate PEM
    {"op": "devices", "devices": [DEVICE, ...], "current": HASH, "missing_result": R,
        "results": {"0x0825": R, ...}, "on": true}   switches on the account's devices (every key
        optional, kept until changed or reset) -> the state: "on", "devices", "current",
        "deletions_seen". While on, device commands no rule takes are answered from the state:
        0x0825 -> 0x8825 opaque, 0, the list; 0x0824 -> 0x8824 opaque, 0, renaming the device
        "current" names; 0x0826 -> 0x8826 opaque, 0 removing the device of that hash, or
        missing_result (default 0x4000000200000027) when there is none; 0x0A27 counts in
        deletions_seen. A result in "results" forces that code's answer and changes nothing (a
        list answered with it is empty). Malformed requests are reported and not answered.
        DEVICE: {"server_data": V, "hash": V, "name": TEXT or "name_hex": HEX, "registered":
        datetime V, "ip": TEXT, "os": N}
    {"op": "devices_state"}   -> the state, unchanged
    {"op": "account", "certificate_pem": PEM, "cert_id": V, "login": TEXT or "login_hash": HEX}
        registers a login certificate under cert_id (default: its serial's low 64 bits) -> "cert_id";
        with a login or login hash, the stateful mode signs that user in with it -> "user_hash"
    {"op": "account", "login": TEXT or "login_hash": HEX, "password": HEX}   registers a password
        login -> "login_hash"
    {"op": "login", "on": true, "nonce_size": 32, "nonce": HEX, "result": R, "results": [R, ...],
        "bad_signature_result": R, "token": HEX, "root_certificate": HEX|null, "device_count": N,
        "server_time_ms": N|null, "text_mark": TEXT, "answer_opaque": V|null,
        "own_certs": {"result": R, "hash_matches": bool, "certs": [HEX, ...]},
        "modified_chats": {"result": R, "count": N, "items": HEX},
        "content_cert": {"result": R, "cert": HEX},
        "unread_service_chats": {"result": R, "chat_ids": [V, ...]}}
        switches on signing in (every key optional, kept until changed or reset) -> "on",
        "cert_ids", "login_hashes". While on, each handshake no rule takes is followed by the nonce
        0x0814 (nonce_size random bytes, or the fixed "nonce"), and 0x084A / 0x0865 no rule takes are
        checked and answered with 0x8801: an unknown certificate id 0x4000000500000015, a signature
        that does not verify bad_signature_result (the same by default), an unknown login hash
        0x400000050000001B, another password 0x4000000500000020; for a user of the stateful mode
        with a two-factor secret, no code 0x400000050000003C, a code that is not the secret's
        (RFC 6238 in tests/peer/totp.py, within a step of the stateful mode's "totp_clock", null:
        now) 0x400000050000003D; else the next
        of "results", then "result" (default 0). The answer's opaque is the login's (answer_opaque
        overrides), the fields after the token only with result 0 (server time null: now). A
        certificate login answered 0 signs the connection in under its certificate id, and its
        embedded 0x0B4B, 0x0868, 0x0B5A, 0x086A are answered from the state (0x8868 chunked).
    {"op": "instant_view", "url": TEXT, "result": R, "link_type": N, "view": TEXT} answers the
        instant views (0x0B53) by the requested URL from then on (commands.InstantViews), also while
        the small answers below are off.
    {"op": "link_preview", "url": TEXT, ...} answers the link previews (0x0B52) of that URL from then
        on, signed by the service's content key, whose certificate logins then hand out
        (link_previews.py has the keys) -> "content_cert"; also while the small answers are off.
    {"op": "answers", "on": true, "results": {"0x0857": R, ...}, "unread_count": N, "preview": HEX,
        "token": HEX, "modified_chats": HEX, "find_result": N, "certs": [HEX, ...],
        "group_chunks": N, "content_cert": HEX}   switches on small answers (every key optional,
        kept until changed or reset) to the requests no rule takes: 0x0856, 0x086B, 0x0869,
        0x0A15, 0x0C09 (opaque, result); 0x0857 (+ i64 unread_count); 0x0B52 (+ the preview's
        bytes); 0x0B55 (+ bytes token); 0x0863 (chunked: result, bytes modified_chats, default
        1e: no list); 0x0B50 (+ u8 find_result, list certs); 0x0B51 (chunked in group_chunks:
        the request's group id, find_result, certs); 0x0B5A (+ bytes content_cert). The result
        is 0 unless "results" names one for the request code.
    {"op": "notify", "conn": K | "cert_id": V | "user": TEXT | "user_hash": HEX, "hold": false,
        "notifications": [N, ...]}   pushes to connection K (default: the newest open one), to
        every open connection signed in with that certificate id, or to every open connection
        signed in as that user -> "conns". With "hold" true and no such connection open, the
        stateful store keeps the frames and writes them right after that user's next login is
        answered 0 -> "held": how many notifications wait. N: {"message": M}, 0x085B; {"message": M, "chunks": N,
        "opaque": V, "between": M}, 0x0860 in N chunks (0, 1, ..., 127; a single one -1) with a
        0x085B between the first two; {"read_pointer": {"chat_id": V, "user_hash": HEX,
        "last_read_message_id": V}}, 0x085C; {"preempted": {"device_name": HEX}}, 0x0827;
        {"contour_info": {"contour": N, "settings": [[KEY, VALUE], ...], "hash": V}}, 0x085E;
        {"new_chat_url": {"chat_id": V, "url": TEXT}}, 0x0B54. M: {"chat_id": V, "message_id": V,
        "sent": datetime, "data": HEX, "sender_hash": HEX, "sender_message_id": V, "secret": bool,
        "service_message_id": HEX, "files": HEX (the optional file list's bytes, default 1e)}
    {"op": "stateful", "on": true, "code": TEXT|null, "captcha": HEX, "ttl": 180, "session_ttl": 600,
        "cert_days": 365, "results": {"0x08C5": R, ...}, "parts": {"0x0C03": N, ...},
        "groups": {"GROUP_ID": [HEX, ...]}, "clock_ms": N|null, "invite": false, "first_group_id": N,
        "url_prefix": TEXT, "hold": {"0x0B0D": N, ...}, "late": {"0x08C3": N, ...}, "totp_clock": N|null,
        "refused_members": {HASH_HEX: R, ...}, "login": true}
        switches on the stateful frontend (every key optional, kept until changed or reset; with
        "login" left true it also switches signing in on, as {"op": "login"} does). While on, the
        commands below that no rule takes are answered from its users (tests/peer/signup.py and
        contacts.py give the layouts) and reported as {"event": "state", ...}:
        - Sign-up. A user is named by its user hash, the login hash of its credential. 0x08C3 and
          0x08B3 answer 1 when a user (or a scripted password login) has the hash, else 2. 0x08C5
          makes the user at once (1 when taken) and registers its password login. 0x08C2 / 0x08B4
          open a session on the connection with a verification code ("code", else 6 random digits;
          read it with {"op": "codes"}), answered 0x8806 with "captcha", "ttl", a 16-byte session
          id and "session_ttl". 0x08C4 / 0x08B8 attach a known session to the connection (0,
          state 0) or answer 0x400000060000002B. 0x08B9 with the session's code makes the user (or
          gives an existing one the new password) and answers 0 with the user's published vCard
          when it existed; another code 0x4000000600000025 with the captcha; no session
          0x400000060000002B. 0x08B7 draws a new code for the connection's session; 0x08B6 answers
          the captcha. A password login of a made user then signs in as that user.
        - Certificates (signed in by password or certificate, else 0x4000000200000014). 0x0820
          signs both PEM requests with the test root: the request's subject with its common name
          set to the user hash in lower-case hex (serialNumber and the rest kept), its basic
          constraints and key usage, valid cert_days days; answered with a reqId (1, 2, ...). A
          request that does not parse or verify: 0x4000000200000014. 0x0821 with that reqId, from
          the same user, answers 0, i64 0, [encryption PEM], [login PEM] and registers the login
          certificate (id: its serial's low 64 bits), so a certificate login with it signs in as
          the user; another reqId 0x4000000200000014 and empty lists.
        - Signed in by certificate only (else 0x4000000200000014): 0x0864 keeps the secret when the
          new code is one of its codes (RFC 6238 within a step of "totp_clock", as at login), else
          0x400000020000003B; an empty secret switches two-factor off when the old code is one of
          the kept secret's, else 0x400000020000003D; a refused code keeps what was kept. 0x0866
          answers whether one is kept. While one is kept, the user's password logins must carry its code
          (see "login"). 0x0B31 (any login) changes the password when
          the old hash matches, else 0x4000000200000020.
        - Contacts of the user signed in by certificate (else 0x4000000200000014 and the empty
          defaults). 0x0C01 adds (or restores) an entry, 0x0C02 sets its removed flag (bit 0); an
          entry's server data is the time of its last change in ms since the epoch ("clock_ms" fixes
          that time; each change is still stamped 1 above the user's latest entry). 0x0C03 with
          since 0 answers the entries not removed, else those whose server data is above since
          (removed ones included). 0x0B12/0x0B13/0x0B14 read, add to and remove from the block list
          (blocking the user's own hash: 0x400000020000002D). 0x0B48 (joined body) keeps the user's
          published vCard, avatar and the hashes, and a changed vCard or avatar goes to the users
          those hashes name (not the publisher) as the service message
          "com.zorbel.service.profileupdated.v2" in clear, the publisher's, with his hash, the vCard
          and the publishing device; 0x0B47 / 0x0B49 answer the vCard / avatar of any
          user with that hash, 0x400000020000001C when none is kept. 0x0C04 (joined body) keeps a
          contact's vCard and avatar; 0x0C05 / 0x0C06 answer them, 0x400000020000001C when none.
          0x0A22 answers the part's session id and part number, imported = the part's hash count,
          potential = how many of those hashes are users.
        - Encryption certificates (tests/peer/encryption_certs.py gives the layouts), unless
          {"op": "answers"} is on: 0x0B50 answers the certificates of the user of that login hash
          and 0x0B51 those of the group's members (in parts, "parts" of 0x0B51, default pieces of
          65000 bytes), each the scripted ones ("user" "certificates", "device_certificate"), then
          those issued here; find result 1 and no list when the request's known hash is the
          certificate-set hash (CityHash64 XOR, tests/peer/cityhash.py) of that non-empty list,
          else 0 and the list. A certificate login answered 0 gets its embedded 0x0B4B answered
          from the same certificates of the user it signed in as (hash matches when the request's
          hash is theirs), unless {"op": "login"} scripted "own_certs"; the login report then
          carries "own_certs": {"known_hash", "count", "hash_matches"}.
        - Answers in parts: "parts" gives the number of parts by code (the request's or the
          answer's): 0x0C03, 0x0B49, 0x0C05, 0x0C06, 0x0B0D, 0x0B2F, 0x0A20 default to 0, pieces
          of 65000 bytes (one part -1 when shorter); 0x0B47 defaults to 0, the whole answer (opaque, result, vCard), and
          with N it comes in N parts (1: one part -1).
        - Activity status from a connection signed in by certificate: 0x0828 is delivered as 0x0829
          (the sender's user hash, the status) to every other open connection signed in by
          certificate as the receiver; 0x0B08 as 0x0B09 (sender, group id, status) to those of each
          hash of the request's receiver list, or of "groups" when it names the group id. Reported
          as {"event": "activity", "conn": K, "code": C, "status": N, "sender": HEX, "receivers":
          [HEX, ...], "group_id": DECIMAL, "delivered": [K, ...]} (a "fault" when dropped).
        - Group chats (tests/peer/groups.py gives the layouts) of the user a connection signed in
          as, by password or certificate (else 0x4000000200000014 and the empty defaults). 0x0B1A
          makes a group (ids from "first_group_id", default 5001, shared with single chats) whose
          creator is its administrator and whose listed members are accepted at once, or with
          "invite" true only once they send 0x0B15. 0x0B32 joins the group of that parent URL, or
          makes it; with temporary set the caller only looks and is no member. 0x0B1B / 0x0B0D read
          the group, its big avatar (0x8B0D in parts) for members; 0x0B16 lists the user's groups;
          0x0B17 mutes, 0x0B15 accepts, 0x0B07 and 0x0C0A leave, 0x0C0C records a screenshot. An
          administrator renames (0x0B10), sets the avatars (0x0B0B, chunked), adds (0x0B1C),
          excludes (0x0B03; 0x400000020000001C when no member; an add of a member "refused_members" names
          is answered with its R and changes nothing), updates members (0x0B05), grants or
          withdraws administrators (0x0B18), closes (0x0B04: changes refused from then on) and
          deletes for all (0x0861: the group is gone; either user of a single chat deletes it so for
          both). Chat information for any signed-in user:
          0x0B2B by id, 0x0B2D / 0x0B57 by the short URL or the parent URL; 0x0B2F (in parts) the
          scripted comments of the group of that parent URL; 0x0A20 (in parts) the encryption
          certificates of a group's or single chat's members (scripted, then issued here), none with
          the match flag when the request's hash is the peer digest of their list<bytes> encoding;
          0x0B33 answers the fields whose peer digest (first 8 bytes of SHA-256, big-endian, of the
          small avatar, the name, the i32 count and member blocks; {"op": "groups_state"} shows
          them) differ from the request's, or presence 0x08 alone to a user who is no member. 0x0B2C
          gives a member the short URL "url_prefix" (default https://join.zorbel.test/) + "ID/KEY"
          with a random key; 0x0B2A with that key joins (temporary: only looks, and may read the
          group with 0x0B1B from then on) and hands the user the group as a service message
          "com.zorbel.service.groupchat.joined" (a look) or "...groupchat.youareadded.v3" (a join;
          service.py), another key 0x4000000200000014. 0x0B2E gives the chat id of the pair's one-to-one chat (made once). No
          such group, member or URL: 0x400000020000001C; not a member, not an administrator, a
          closed group: 0x4000000200000014. Group activity 0x0B08 for a kept group reaches its
          members (unless "groups" names it).
        - Holding parts back: "hold": {"0x0B0D": K} (or 0x0B2F, 0x0A20) sends the first K parts of
          such an answer in parts and keeps the rest (the state report says "held": N) until {"op":
          "release"}.
        - Late answers: "late": {"0x08C3": N} keeps the next N answers to that request code (any code
          the stateful mode answers whole) back until {"op": "release"} (the state report says
          "late": true); the answer is made when the request comes, so it tells what was so then.
          For a call request (0x0915, ...) only what goes to the requester is kept back; the call
          report says "late": true.
        - Calls (tests/peer/calls.py gives the layouts) of signed-in connections (else
          0x4000000200000014 and empty answers), reported as {"event": "call", "conn": K, "code": C,
          "delivered": [K, ...] (the other connections written to), ...}. 0x0914 rings every other
          open connection of the callee with 0x0912 (call ids from "first_call_id", default 4096;
          the caller's login hash and device hash); nobody to ring, or the callee, answers 0x8914
          0x400000020000001C at once, and a callee ringing the caller at the same time
          0x4000000300000008. 0x0915 from a ringing connection answers 0x8915 to it and 0x8914 to
          the caller, one relay key and crossed IVs, "relay_host" (default 127.0.0.1) and
          "relay_port" (default 7443), and stops the callee's other connections ringing with 0x0913
          (reason 0); a call not ringing there: 0x8915 0x400000020000001C. Busy 0x0916, reject
          0x0917 and client error 0x0918 from a ringing callee answer the caller's 0x8914 with the
          result "refusals" gives ({"busy": R, "reject": R, "error": R}, default 0x400000030000000F,
          ...10, ...04) and stop the other ringing with 0x0913 (reason: the code); from the caller
          they stop the ringing (reason 0). After the accept, 0x090A or any of those three from one
          side, or its connection closing, sends 0x090A (call id) to the other side, and any of
          those three 0x0913 (call id, reason 0) as well. 0x0910 and
          0x0911 are reported only.
        - Devices of the accounts (tests/peer/account_devices.py), unless {"op": "devices"} is on: a
          device joins its user's list at its first login answered 0, and a connection signed in by
          certificate lists (0x0825), renames its own (0x0824) and removes another (0x0826) of its
          user's devices. A removed device's connections are closed and its certificates revoked:
          its next certificate login is answered 0x4000000500000042, and its 0x0A27 marks the
          removal seen. Reported as {"event": "device", ...}; accounts_state shows the lists.
        - Push tokens and error reports: 0x090F / 0x0B5B answer 0x890F / 0x8B5B 0 and keep the
          token; 0x0A14 (chunked: one byte array) answers 0x8A14 0 and keeps the JSON document,
          reported with "document", "document_hex", "ends_with_lf" and
          "document_faults" (how it differs from the client's form: the one key "message", its 18
          keys in ascending order, errorInfoVersion 2, one closing line feed).
        - Group calls in the groups of the stateful mode: 0x0B20 from a member starts one (ids from
          "first_group_call_id", default 8192): 0x8B20 0 and 0x0B29 to the starter (0 seconds),
          0x0B21 to the group's other members' connections; while one runs 0x8B20
          0x4000000800000005; no such group or member: 0x400000020000001C and id -1. 0x0B24 lists
          the login hashes in the call (none for an unknown id). 0x0B27 from a member joins the
          call (0x0B22 to those in it) and answers its relay keys (64 random bytes), login key,
          relay host and port. 0x0B26 from one in the call sends 0x0B25 to the first other one in
          it (the requester's login hash, device hash and login certificate PEM); that one's
          0x8B25 answers each connection waiting on that login and device hash with 0x8B26 0 and
          the key; nobody to ask: 0x8B26 0x400000020000001C. 0x0B30 is reported only. A connection
          closing leaves its calls: 0x0B23 to the others in it, and when none is left 0x0B28 to
          the group's members.
        "results" forces the result of a request code and changes nothing (the fields after it
        empty or 0). The user hash of a certificate login: the user it was issued or registered
        to; else its common name when that is 64 hex digits; else the login hash of the common name.
    {"op": "codes", "credential": TEXT}   -> "codes": [{"session_id": HEX, "credential": TEXT,
        "login_hash": HEX, "login_type": N, "code": TEXT}, ...], the open sign-up sessions in the
        order they opened; with a credential (a phone number or e-mail address as the client sent
        it) only its sessions, and an error when none waits for a code
    {"op": "totp", "login": TEXT or "login_hash": HEX or "secret": TEXT, "offset": 0}   -> "code":
        the code the user's kept two-factor secret (or the base32 secret given) gives at
        "totp_clock" (seconds since the epoch; null: now), offset steps of 30 s away, "secret": the
        secret's text
    {"op": "accounts_state"}   -> "on", "users": [{"user_hash", "credential", "has_password",
        "contacts": [{"hash", "server_data", "flags"}], "blocked", "vcard", "avatar",
        "vcard_receivers", "contact_vcards": {HASH: {"vcard", "avatar"}}, "two_factor",
        "cert_ids", "devices": [{"server_data", "hash", "name", "registered_ms", "ip", "os",
        "cert_ids"}], "removed_devices": [{"hash", "removed_ms", "seen"}]}, ...], "codes",
        "certificate_users": {CERT_ID: USER_HASH}
    {"op": "user", "login": TEXT or "login_hash": HEX, "vcard": HEX, "avatar": HEX, "contacts":
        [HEX, ...], "blocked": [HEX, ...], "certificates": [HEX, ...], "two_factor_secret": BASE32}
        makes or changes a user of the stateful mode (contacts are added; certificates: its
        encryption certificates besides those issued to it; two_factor_secret: the kept two-factor
        secret, an empty text switching two-factor sign-in off) -> "user_hash"
    {"op": "device_certificate", "login": TEXT or "login_hash": HEX, "device_id": V, "replace": false,
     "rsa": false}
        makes a P-256 key (RSA-2048 with "rsa") and a certificate for a device of that user of the stateful mode, issued
        by the test root (subject: common name the user hash in lower-case hex, serialNumber the
        device id as 16 hex digits, default random; its subject key id), and adds it to the user's
        encryption certificates (with "replace" in place of them) -> "user_hash", "device_id",
        "certificate_pem", "key_pem" (PKCS#8), "subject_key_id" (hex), "certificates" (how many
        the user has now)
    {"op": "group", "group_id": V, "name": TEXT or "name_hex": HEX, "avatar": HEX, "big_avatar": HEX,
        "properties": N, "parent_url": TEXT, "referrer": TEXT, "comments": N, "commenters": [[HEX,
        HEX], ...], "members": [{"hash": HEX, "admin":
        false, "accepted": true, "muted": false, "description_hex": HEX}, ...]}   makes a group of
        the stateful mode (every key optional; the id by default the next free one; "group_id"
        also moves the next ones after it) -> "group_id"
    {"op": "groups_state"}   -> "on", "groups": [{"group_id", "name_hex", "properties", "members":
        [{"hash", "flags", "description_hex"}], "parent_url", "referrer", "closed", "url", "key",
        "hashes": {"members", "avatar", "name"}, "screenshots", "small_avatar", "big_avatar"}, ...],
        "single_chats": [{"users", "chat_id"}], "held": [{"conn", "code", "parts"}]
    {"op": "calls_state"}   -> "calls": [{"call_id", "caller", "callee_hash", "ringing": [K, ...],
        "callee"}], "group_calls": [{"group_call_id", "group_id", "members": [K, ...]}], "tokens":
        [{"request", "user_hash", "token", "salt", "type"}], "reports": [the error documents],
        "key_answers": {GROUP_CALL_ID: N} (the holders' answers to key requests the script sent)
    {"op": "release", "code": C, "delay_ms": 0, "gap_ms": 0, "drop": false}   sends the parts held
        back for request code C (every code when left out; 0x0B52: the late link preview answers)
        to their connections, or drops them -> "parts": how many
    {"op": "encode", "fields": [[T, V], ...]}   -> "hex"
    {"op": "decode", "types": [T, ...], "hex": H}   -> "values", "rest" (hex left over)
    {"op": "reset"}   drop rules, layouts, config, devices and the stateful mode's users and groups,
        abort every connection
    {"op": "quit"}

    SEND: {"frames": [FRAME, ...], "delay_ms": 0, "gap_ms": 0, "merge": false, "cuts": [offset, ...]}
        Frames go one write each; "merge" puts them all in one write; "cuts" cuts the joined bytes
        at these offsets into separate writes. delay_ms waits before the first write, gap_ms
        between writes. Each write is one TLS record. Reported as {"event": "sent", ...}.
    FRAME: {"code": C, "fields": [[T, V], ...]} or {"code": C, "payload": HEX}; "length" overrides
        the header's length; {"raw": HEX} is written verbatim.
        {"code": C, "chunked": {"opaque": V, "body": HEX or "fields": [...], "piece": 65000}} is
        the chunked form: the body whole (part -1) when shorter than a piece, else pieces numbered
        0, 1, ... and 127 for the last; {"opaque": V, "pieces": [[part, HEX], ...]} gives the
        chunks by hand. An answer in parts that stalls: a rule whose "pieces" are only the first
        parts, the rest later by {"op": "send"} (its "$opaque" is the last request's), or all in one
        SEND with "gap_ms" between the parts.
    T and V: the type expressions and JSON values of qtstream.py. An integer value "$opaque" is
        the opaque of the frame that fired the rule (for "send": the last frame received): its
        first eight payload bytes, or for the sign-up requests with the client prefix or a leading
        credential (0x08C3, 0x08C2, 0x08B4, 0x08C5, 0x08C4) the request id where it sits.

Events:
    {"event": "accepted", "conn": K}      TCP connection accepted
    {"event": "encrypted", "conn": K, "version": "TLSv1.3", "cipher": NAME, "session_reused": bool}
        session_reused: the handshake resumed a session from one of the tickets the peer hands out
        after every full handshake (the keys live as long as the peer)
    {"event": "tls_failed", "conn": K, "error": TEXT}
    {"event": "read", "conn": K, "bytes": N}   with report_reads: decrypted bytes of one read
        (bytes as received on a silent connection)
    {"event": "frame", "conn": K, "code": C, "length": N, "payload": HEX, "payload_sha256": HEX,
        "opaque": HEX16, "part": P, "chunk_size": N (chunked request codes), "fields": [...]
        (with a layout)}
    {"event": "body", "conn": K, "code": C, "opaque": HEX16, "size": N, "pieces": N,
        "parts": [[part, chunk size], ...], "faults": [TEXT, ...], "body": HEX, "body_sha256": HEX}
        a chunked request body, joined; faults says where its chunks differ from the client's
        layout (whole below 65000 bytes; else pieces 0, 1, ... of 65000 bytes and a last one,
        1 to 65000 bytes, numbered 127; at most 127 pieces and 8254999 bytes)
    {"event": "device", "conn": K, "code": C, "opaque": HEX16, "result": DECIMAL, "count": N |
        "name_hex": HEX, "renamed": HASH | "hash": HASH, "rows_deleted": N, "fault": TEXT}
        a device command the devices answered (or refused as malformed)
    {"event": "sent", "conn": K, "writes": N, "bytes": N}
    {"event": "nonce", "conn": K, "nonce": HEX}   the nonce sent after the handshake
    {"event": "login", "conn": K, "code": C, "variant": "certificate"|"password", "result": DECIMAL,
        "fault": TEXT (why it was refused, or a malformed login), the fields by name ("build",
        "test_mark", "api", "os", "os_version", "login_hash", "device_hash", "device_name",
        "opaque", "flags", "settings_hash", "language", "language_again"; certificate: "cert_id",
        "signature", "address"; password: "device_unique_hash", "password", "two_factor"),
        "user_hash" (the user a login answered 0 signed in, for the stateful mode),
        "embedded": [{"code": C, "opaque": HEX16, "payload": HEX after the opaque}, ...]}
    {"event": "answered", "conn": K, "code": C, "opaque": HEX16, "result": DECIMAL | "fault": TEXT}
        a request the answers took
    {"event": "state", "conn": K, "code": C, "opaque": HEX16, "result": DECIMAL, "fault": TEXT, ...}
        a request the stateful mode took, with what it did ("login_hash", "session_id",
        "code_matches", "request_id", "cert_id", "user_hash", "hash", "count", ...)
    {"event": "activity", ...}   an activity status the stateful mode routed (see "stateful")
    {"event": "call", "conn": K, "code": C, "delivered": [K, ...], ...}   a call command the
        stateful mode took (code null: a connection closed), with what it did
    {"event": "keepalive", "conn": K, "length": N}   a keep-alive frame 0x0815 came in
    {"event": "closed", "conn": K}

The scripted behaviour answers from rules. A behaviour has on_encrypted, on_frame, on_body (a
joined chunked request) and on_closed, and reaches every connection through the hub; each layer
(devices, login, answers, stateful) takes the codes it serves unless a rule names them.
"""

import argparse
import asyncio
import hashlib
import json
import os
import shutil
import socket
import ssl
import struct
import sys
import tempfile
import threading

from cryptography import x509
from cryptography.hazmat.primitives import serialization
from cryptography.x509.oid import NameOID

import certs
import commands
import devices
import encryption_certs
import frames
import link_previews
import login
import notify
import qtstream
import stateful
import totp


OTHER_ROOT_NAME = "Peer Untrusted Root CA"


def emit(event, **fields):
    fields["event"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def opaque_text(opaque):
    return None if opaque is None else "%016x" % opaque


def make_tls_context(ca, host):
    cert_pem, key_pem = ca.issue_server_certificate(host)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_3
    context.maximum_version = ssl.TLSVersion.TLSv1_3
    # The client offers one group; TLS 1.3 suites cannot be narrowed here, and the defaults hold
    # both of the client's.
    context.set_ecdh_curve("prime256v1")
    directory = tempfile.mkdtemp(prefix="peer-tls-")
    try:
        cert_path, key_path = os.path.join(directory, "cert.pem"), os.path.join(directory, "key.pem")
        with open(cert_path, "wb") as cert_file:
            cert_file.write(cert_pem)
        with open(os.open(key_path, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as key_file:
            key_file.write(key_pem)
        context.load_cert_chain(cert_path, key_path)
    finally:
        shutil.rmtree(directory)
    return context


class Connection(asyncio.Protocol):
    """One client, with TLS run over memory buffers so the peer decides every byte it writes."""

    def __init__(self, hub):
        self.hub = hub
        self.id = None
        self.transport = None
        self.tls = None
        self.incoming = self.outgoing = None
        self.encrypted = False
        self.reader = frames.FrameReader()
        self.joiner = frames.ChunkJoiner()
        self.last_frame = None
        # Frames still to take before the connection drops by itself, and how it drops.
        self.drop_after = None
        self.drop_abort = False
        # The nonce this connection was sent, and the certificate id it signed in with.
        self.nonce = None
        self.cert_id = None
        # How the connection signed in ("password" or "certificate") and as which user hash.
        self.signed_in = None
        self.user_hash = None
        # The sign-up session the connection opened or continued.
        self.session_id = None
        # The device hash its login named, and the PEM of its login certificate.
        self.device_hash = None
        self.certificate_pem = None

    def connection_made(self, transport):
        self.transport = transport
        self.id = self.hub.add(self)
        emit("accepted", conn=self.id)
        config = self.hub.config
        if config["drop_after_frames"] is not None:
            self.drop_after, self.drop_abort = config["drop_after_frames"], config["drop"] == "abort"
        if config["tls"] == "on":
            self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
            self.tls = self.hub.tls_contexts[config["certificate"]].wrap_bio(self.incoming, self.outgoing,
                                                                            server_side=True)

    def connection_lost(self, exc):
        self.hub.remove(self)
        emit("closed", conn=self.id)
        self.hub.behaviour.on_closed(self)

    def is_open(self):
        return self.transport is not None and not self.transport.is_closing()

    def data_received(self, data):
        if self.tls is None:
            # Silent: the handshake is never answered.
            if self.hub.config["report_reads"]:
                emit("read", conn=self.id, bytes=len(data))
            return
        self.incoming.write(data)
        try:
            if not self.encrypted:
                self.tls.do_handshake()
                self.encrypted = True
                self._flush()
                emit("encrypted", conn=self.id, version=self.tls.version(), cipher=self.tls.cipher()[0],
                     session_reused=self.tls.session_reused)
                self.hub.behaviour.on_encrypted(self)
                self._count_towards_drop(0)
            self._read_application_data()
        except ssl.SSLWantReadError:
            pass
        except ssl.SSLError as error:
            self._flush()
            if not self.encrypted:
                emit("tls_failed", conn=self.id, error=str(error))
            self.transport.close()
        self._flush()

    def _read_application_data(self):
        received = bytearray()
        while True:
            try:
                chunk = self.tls.read(65536)
            except ssl.SSLWantReadError:
                break
            except ssl.SSLZeroReturnError:
                self.transport.close()
                break
            if not chunk:
                break
            received += chunk
        if not received:
            return
        if self.hub.config["report_reads"]:
            emit("read", conn=self.id, bytes=len(received))
        for frame in self.reader.feed(bytes(received)):
            if not self.is_open():
                break
            self.last_frame = frame
            joined = self._report(frame)
            self.hub.behaviour.on_frame(self, frame)
            if joined is not None and self.is_open():
                self.hub.behaviour.on_body(self, frame.code, *joined)
            self._count_towards_drop(1)

    def drop_after_frames(self, count, abort):
        if count <= 0:
            self.close(abort=abort)
            return
        self.drop_after, self.drop_abort = count, abort

    def _count_towards_drop(self, frames_taken):
        if self.drop_after is None or not self.encrypted:
            return
        self.drop_after -= frames_taken
        if self.drop_after <= 0:
            self.drop_after = None
            self.close(abort=self.drop_abort)

    def _report(self, frame):
        report = {"conn": self.id, "code": frame.code, "length": frame.length}
        report.update(self.hub.hex_fields("payload", frame.payload))
        if frame.opaque() is not None:
            report["opaque"] = opaque_text(frame.opaque())
        chunk = frames.parse_chunk(frame.payload) if frame.code in frames.CLIENT_CHUNKED_CODES else None
        if chunk is not None:
            report["part"] = chunk[1]
            report["chunk_size"] = len(chunk[2])
        layout = self.hub.layouts.get(frame.code)
        if layout is not None:
            try:
                report["fields"], report["rest"] = qtstream.decode_fields(layout, frame.payload)
            except (qtstream.CodecError, ValueError) as error:
                report["decode_error"] = str(error)
        emit("frame", **report)
        if chunk is not None:
            joined = self.joiner.add(*chunk)
            if joined is not None:
                emit("body", conn=self.id, code=frame.code, opaque=opaque_text(chunk[0]), size=len(joined.body),
                     pieces=len(joined.parts), parts=joined.parts, faults=joined.faults,
                     **self.hub.hex_fields("body", joined.body))
                return chunk[0], joined.body
        return None

    def _flush(self):
        pending = self.outgoing.read() if self.tls is not None else b""
        if pending and self.is_open():
            self.transport.write(pending)

    def write(self, data):
        if not self.is_open() or not self.encrypted:
            return False
        self.tls.write(data)
        self._flush()
        return True

    def close(self, abort=False):
        if self.transport is None:
            return
        if abort:
            # Lingering for no time makes the kernel answer the close with a reset, not a FIN.
            raw = self.transport.get_extra_info("socket")
            if raw is not None:
                raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.transport.abort()
            return
        if self.encrypted:
            try:
                self.tls.unwrap()
            except ssl.SSLError:
                pass
            self._flush()
        self.transport.close()


def resolve_opaque(value, context):
    if value != "$opaque":
        return value
    opaque = None if context is None else context.opaque()
    if opaque is None:
        raise ValueError("$opaque: no frame with an opaque to answer")
    return opaque


def resolve_fields(fields, context):
    return [[type_text, resolve_opaque(value, context)] for type_text, value in fields]


def build_frames(frame_spec, context):
    """One FRAME of the script -> the list of frame bytes it stands for."""
    if "raw" in frame_spec:
        return [bytes.fromhex(frame_spec["raw"])]
    code = qtstream.to_int(frame_spec["code"])
    if "chunked" in frame_spec:
        chunked = frame_spec["chunked"]
        opaque = qtstream.to_int(resolve_opaque(chunked["opaque"], context)) & 0xFFFFFFFFFFFFFFFF
        if "pieces" in chunked:
            parts = [(qtstream.to_int(part), bytes.fromhex(chunk)) for part, chunk in chunked["pieces"]]
        else:
            body = (qtstream.encode_fields(resolve_fields(chunked["fields"], context)) if "fields" in chunked
                    else bytes.fromhex(chunked["body"]))
            parts = frames.split_body(body, chunked.get("piece", frames.CHUNK_PIECE))
        return frames.encode_chunks(code, opaque, parts)
    if "payload" in frame_spec:
        payload = bytes.fromhex(frame_spec["payload"])
    else:
        payload = qtstream.encode_fields(resolve_fields(frame_spec.get("fields", []), context))
    return [frames.encode_frame(code, payload, frame_spec.get("length"))]


def plan_writes(send_spec, context):
    """SEND -> the list of byte strings to write, one TLS record each."""
    built = [data for frame_spec in send_spec.get("frames", []) for data in build_frames(frame_spec, context)]
    joined = b"".join(built)
    if "cuts" in send_spec:
        offsets = sorted({0, len(joined), *(qtstream.to_int(cut) for cut in send_spec["cuts"])})
        if offsets[-1] > len(joined):
            raise ValueError("cut beyond the %d bytes to send" % len(joined))
        return [joined[start:end] for start, end in zip(offsets, offsets[1:])]
    if send_spec.get("merge"):
        return [joined]
    return built


class Hub:
    """The listening server: connections by id, the TLS context, the shared configuration."""

    DEFAULT_CONFIG = {"tls": "on", "report_reads": False, "certificate": "test", "drop_after_frames": None,
                      "drop": "close", "hex_limit": 1 << 20}
    CHOICES = {"tls": ("on", "silent"), "certificate": ("test", "other", "impostor"), "drop": ("close", "abort")}

    def __init__(self, loop, tls_contexts, defaults):
        self.loop = loop
        # By the config's "certificate": the server certificate of each root.
        self.tls_contexts = tls_contexts
        self.connections = {}
        self.next_id = 1
        self.layouts = {}
        self.defaults = dict(self.DEFAULT_CONFIG, **defaults)
        self.config = dict(self.defaults)
        self.behaviour = None
        self.devices = devices.Devices()
        self.accounts = login.Accounts()
        self.answers = commands.Answers()
        self.instant_views = commands.InstantViews()
        self.link_previews = link_previews.LinkPreviews()
        # The roots by name, for the script to hand to a client that should trust one.
        self.roots = {}
        self.state = None
        # Whether {"op": "login"} scripted the 0x8B4B answer, which the stateful mode then leaves alone.
        self.own_certs_scripted = False
        # Notifications kept for users with no open connection: [(user hash, frames, the device hash
        # they wait for or None for the user's next login on any device)], oldest first.
        self.held_notifications = []

    def new_state(self):
        """A fresh stateful frontend over the current login accounts, issuing with the test root."""
        self.state = stateful.State(self.roots["test"], self.accounts)

    def configure(self, changes):
        config = dict(self.config)
        for key in self.DEFAULT_CONFIG:
            if key in changes:
                config[key] = changes[key]
        for key, choices in self.CHOICES.items():
            if config[key] not in choices:
                raise ValueError("%s must be one of %s" % (key, ", ".join(choices)))
        if config["drop_after_frames"] is not None:
            config["drop_after_frames"] = qtstream.to_int(config["drop_after_frames"])
        config["hex_limit"] = qtstream.to_int(config["hex_limit"])
        self.config = config

    def hex_fields(self, key, data):
        """The bytes as hex under key, or only their SHA-256 when longer than hex_limit."""
        fields = {key + "_sha256": hashlib.sha256(data).hexdigest()}
        if len(data) <= self.config["hex_limit"]:
            fields[key] = data.hex()
        return fields

    def add(self, connection):
        connection_id = self.next_id
        self.next_id += 1
        self.connections[connection_id] = connection
        return connection_id

    def remove(self, connection):
        self.connections.pop(connection.id, None)

    def connection(self, connection_id=None):
        if connection_id is None:
            open_ones = [c for c in self.connections.values() if c.is_open()]
            if not open_ones:
                raise ValueError("no open connection")
            return open_ones[-1]
        if connection_id not in self.connections:
            raise ValueError("no connection %r" % connection_id)
        return self.connections[connection_id]

    def send(self, connection, send_spec, context, then=None):
        """Plans the writes at once (so script faults surface now) and runs them in order; then()
        follows the last write."""
        writes = plan_writes(send_spec, context)
        delay, gap = send_spec.get("delay_ms", 0) / 1000.0, send_spec.get("gap_ms", 0) / 1000.0

        def finish():
            emit("sent", conn=connection.id, writes=len(writes), bytes=sum(map(len, writes)))
            if then is not None:
                then()

        if delay == 0 and gap == 0:
            for data in writes:
                connection.write(data)
            finish()
            return

        async def paced():
            await asyncio.sleep(delay)
            for index, data in enumerate(writes):
                if index and gap:
                    await asyncio.sleep(gap)
                connection.write(data)
            finish()

        self.loop.create_task(paced())

    def deliver_held(self, connection):
        """Writes the notifications kept for the user a connection just signed in as, those for
        another of the user's devices left waiting for it."""
        kept = []
        device = getattr(connection, "device_hash", None) or 0
        for held in self.held_notifications:
            user_hash, writes, for_device = held
            if user_hash != connection.user_hash or for_device not in (None, device):
                kept.append(held)
                continue
            for data in writes:
                connection.write(data)
            emit("sent", conn=connection.id, writes=len(writes), bytes=sum(map(len, writes)))
        self.held_notifications = kept

    def reset(self):
        self.layouts.clear()
        self.config = dict(self.defaults)
        self.devices = devices.Devices()
        self.accounts = login.Accounts()
        self.answers = commands.Answers()
        self.instant_views = commands.InstantViews()
        self.link_previews = link_previews.LinkPreviews()
        self.own_certs_scripted = False
        self.held_notifications = []
        self.new_state()
        for connection in list(self.connections.values()):
            connection.close(abort=True)


class ScriptedBehaviour:
    """Answers from the rules the script set."""

    def __init__(self, hub):
        self.hub = hub
        self.rules = {}

    @staticmethod
    def trigger(command):
        if "code" in command:
            return ("code", qtstream.to_int(command["code"]))
        if command.get("event") == "encrypted":
            return ("event", "encrypted")
        raise ValueError("a rule needs a code or the event \"encrypted\"")

    def set_rule(self, command):
        rule = {key: command[key] for key in ("reply", "close", "times") if key in command}
        self.rules[self.trigger(command)] = rule

    def drop_rule(self, command):
        self.rules.pop(self.trigger(command), None)

    def on_encrypted(self, connection):
        self._fire(("event", "encrypted"), connection, None)

    def on_frame(self, connection, frame):
        self._fire(("code", frame.code), connection, frame)

    def on_closed(self, connection):
        pass

    def on_body(self, connection, code, opaque, body):
        """A chunked request body, joined; rules fire on its frames instead."""

    def has_rule(self, code):
        return ("code", code) in self.rules

    def _fire(self, trigger, connection, frame):
        rule = self.rules.get(trigger)
        if rule is None:
            return
        if "times" in rule:
            rule["times"] -= 1
            if rule["times"] <= 0:
                del self.rules[trigger]
        close = rule.get("close")

        def then():
            if close:
                connection.close(abort=(close == "abort"))

        try:
            if "reply" in rule:
                self.hub.send(connection, rule["reply"], frame, then)
            else:
                then()
        except (ValueError, KeyError, TypeError) as error:
            emit("error", id=None, message="rule %s: %s" % (trigger, error))


class DeviceBehaviour(ScriptedBehaviour):
    """The rules, and the account's devices answering the device commands no rule takes."""

    def on_frame(self, connection, frame):
        if frame.code not in devices.CODES or not self.hub.devices.enabled or self.has_rule(frame.code):
            super().on_frame(connection, frame)
            return
        report, answer = self.hub.devices.handle(frame.code, frame.payload)
        emit("device", conn=connection.id, code=frame.code, **report)
        if answer is not None:
            connection.write(frames.encode_frame(frame.code | devices.ANSWER_BIT, answer))


class LoginBehaviour(DeviceBehaviour):
    """The devices and rules, and the account signing in: the nonce after the handshake, the login
    checked and answered, with the requests a certificate login carries; keep-alives reported."""

    KEEP_ALIVE = 0x0815

    def on_encrypted(self, connection):
        accounts = self.hub.accounts
        if accounts.enabled and ("event", "encrypted") not in self.rules:
            connection.nonce = accounts.make_nonce()
            connection.write(frames.encode_frame(login.NONCE, qtstream.encode_fields([["bytes", connection.nonce.hex()]])))
            emit("nonce", conn=connection.id, nonce=connection.nonce.hex())
        super().on_encrypted(connection)

    def on_frame(self, connection, frame):
        if frame.code == self.KEEP_ALIVE:
            emit("keepalive", conn=connection.id, length=len(frame.payload))
        if self.hub.instant_views.handles(frame.code) and not self.has_rule(frame.code):
            report, written = self.hub.instant_views.handle(frame.payload)
            emit("answered", conn=connection.id, code=frame.code, **report)
            for data in written:
                connection.write(data)
            return
        if self.hub.link_previews.handles(frame.code) and not self.has_rule(frame.code):
            report, written = self.hub.link_previews.handle(frame.payload, connection.id)
            emit("link_preview", conn=connection.id, **report)
            for data in written:
                connection.write(data)
            return
        if frame.code in commands.CODES and self.hub.answers.enabled and not self.has_rule(frame.code):
            report, written = self.hub.answers.handle(frame.code, frame.payload)
            emit("answered", conn=connection.id, code=frame.code, **report)
            for data in written:
                connection.write(data)
            return
        if frame.code not in login.CODES or not self.hub.accounts.enabled or self.has_rule(frame.code):
            super().on_frame(connection, frame)
            return
        report, answers, cert_id = self.hub.accounts.handle(frame.code, frame.payload, connection.nonce)
        if cert_id is not None:
            connection.cert_id = cert_id
            connection.signed_in = "certificate"
            connection.user_hash = self.hub.state.users.user_of_certificate(
                cert_id, self.hub.accounts.certificates.get(cert_id))
        elif report.get("variant") == "password" and report.get("result") == "0" and "fault" not in report:
            connection.signed_in = "password"
            connection.user_hash = bytes.fromhex(report["login_hash"] or "")
        if connection.signed_in is not None and report.get("result") == "0":
            report["user_hash"] = connection.user_hash.hex()
        if connection.signed_in is not None and report.get("device_hash") is not None:
            connection.device_hash = qtstream.to_int(report["device_hash"]) & 0xFFFFFFFFFFFFFFFF
        if cert_id is not None:
            certificate = self.hub.accounts.certificates.get(cert_id)
            connection.certificate_pem = (None if certificate is None
                                          else certificate.public_bytes(serialization.Encoding.PEM))
        if cert_id is not None and self.hub.state.enabled and not self.hub.own_certs_scripted:
            answers = self._own_certs_from_state(connection, report, answers)
        if report.get("result") == str(login.DEVICE_REMOVED) and report.get("cert_id") is not None:
            # Its confirmation (0x0A27) comes on this connection.
            connection.refused_cert_id = int(report["cert_id"])
        if connection.signed_in is not None and report.get("result") == "0":
            self.signed_in(connection, report)
        emit("login", conn=connection.id, code=frame.code, **report)
        for code, answer in answers:
            if isinstance(answer, dict):
                for data in frames.encode_chunks(code, answer["opaque"], frames.split_body(answer["body"])):
                    connection.write(data)
            else:
                connection.write(frames.encode_frame(code, answer))
        if connection.signed_in is not None and report.get("result") == "0":
            self.hub.deliver_held(connection)

    def signed_in(self, connection, report):
        """A login answered 0 on the connection, its report at hand."""

    def _own_certs_from_state(self, connection, report, answers):
        """The login's 0x8B4B answered from the certificates of the user it signed in as."""
        embedded = next((entry for entry in report["embedded"] if entry["code"] == encryption_certs.OWN_CERTS), None)
        if embedded is None:
            return answers
        own_report, frame = self.hub.state.encryption_certs.own_certs_answer(
            connection.user_hash, int(embedded["opaque"], 16), bytes.fromhex(embedded["payload"]))
        report["own_certs"] = own_report
        answer_code = encryption_certs.OWN_CERTS | encryption_certs.ANSWER_BIT
        return [(code, frame[frames.HEADER_SIZE:]) if code == answer_code else (code, answer)
                for code, answer in answers]


class StatefulBehaviour(LoginBehaviour):
    """The login, answers, devices and rules, and the stateful frontend answering the sign-up,
    certificate and contact commands no rule takes, and routing activity status between the
    connections of its users."""

    def on_frame(self, connection, frame):
        state = self.hub.state
        if (frame.code in devices.CODES and state.enabled and not self.hub.devices.enabled
                and not self.has_rule(frame.code)):
            report, answer = state.account_devices.handle(connection, frame.code, frame.payload,
                                                          self.hub.connections.values())
            emit("device", conn=connection.id, code=frame.code, **report)
            if answer is not None:
                connection.write(frames.encode_frame(frame.code | devices.ANSWER_BIT, answer))
            return
        if (frame.code in encryption_certs.CODES and state.enabled and not self.hub.answers.enabled
                and not self.has_rule(frame.code)):
            report, written = state.encryption_certs.handle(frame.code, frame.payload)
            self._finish(connection, frame.code, report, written, [])
            return
        if not state.handles(frame.code) or self.has_rule(frame.code):
            super().on_frame(connection, frame)
            return
        if frame.code in stateful.calls.CODES:
            self._finish_call(connection, frame.code, state.calls.handle(
                connection, frame.code, frame.payload, self.hub.connections.values()))
            return
        if frame.code in stateful.signup.CODES:
            report, writes = state.signup.handle(connection, frame.code, frame.payload)
            self._finish(connection, frame.code, report, writes, [])
            return
        if frame.code in stateful.groups.CODES:
            self._finish_group(connection, frame.code, state.group_chats.handle(connection, frame.code, frame.payload))
            return
        outcome = state.contacts.handle(connection, frame.code, frame.payload)
        self._finish(connection, frame.code, outcome.report, outcome.writes, outcome.deliveries)

    def signed_in(self, connection, report):
        if self.hub.state.enabled:
            self.hub.state.account_devices.signed_in(connection, report)

    def on_body(self, connection, code, opaque, body):
        if not self.hub.state.handles_body(code) or self.has_rule(code):
            return
        if code in stateful.calls.CHUNKED:
            self._finish_call(connection, code, self.hub.state.calls.handle_report(connection, opaque, body))
            return
        if code in stateful.groups.CHUNKED:
            self._finish_group(connection, code, self.hub.state.group_chats.handle(connection, code, body, opaque))
            return
        outcome = self.hub.state.contacts.handle(connection, code, body, opaque)
        self._finish(connection, code, outcome.report, outcome.writes, [])

    def on_closed(self, connection):
        super().on_closed(connection)
        if self.hub.state.enabled:
            self._finish_call(connection, None, self.hub.state.calls.closed(connection, self.hub.connections.values()))

    def _finish_call(self, connection, code, outcome):
        """Reports a call command, then writes its frames to whichever connections they go to; a late
        answer (code in "late") keeps back what goes to the requester until {"op": "release"}."""
        late = self.hub.state.late
        own = [data for target, data in outcome.writes if target is connection]
        if code is not None and own and late.get(code & 0x7FFF, 0) > 0:
            late[code & 0x7FFF] -= 1
            self.hub.state.held.append((connection.id, code & 0x7FFF, own))
            outcome.report["late"] = True
        delivered = []
        for target, data in outcome.writes:
            if target is connection and outcome.report.get("late"):
                continue
            if target.write(data) and target is not connection:
                delivered.append(target.id)
        emit("call", conn=connection.id, code=code, delivered=sorted(set(delivered)), **outcome.report)

    def _finish_group(self, connection, code, outcome):
        if outcome.held:
            self.hub.state.held.append((connection.id, code, outcome.held))
        self._finish(connection, code, outcome.report, outcome.writes, [])

    def _finish(self, connection, code, report, writes, deliveries):
        if code in (stateful.contacts.ACTIVITY, stateful.contacts.GROUP_ACTIVITY):
            delivered = []
            for user_hash, notice in deliveries:
                for target in list(self.hub.connections.values()):
                    if (target is not connection and target.is_open() and target.signed_in == "certificate"
                            and target.user_hash == user_hash and target.write(notice)):
                        delivered.append(target.id)
            emit("activity", conn=connection.id, code=code, delivered=delivered, **report)
            return
        late = self.hub.state.late
        if writes and late.get(code & 0x7FFF, 0) > 0:
            # Answered, but kept back whole until {"op": "release"}: a late answer.
            late[code & 0x7FFF] -= 1
            self.hub.state.held.append((connection.id, code & 0x7FFF, list(writes)))
            emit("state", conn=connection.id, code=code, late=True, **report)
            return
        emit("state", conn=connection.id, code=code, **report)
        for data in writes:
            connection.write(data)


class Script:
    """Runs the command lines of stdin on the event loop."""

    def __init__(self, hub, behaviour, stop):
        self.hub = hub
        self.behaviour = behaviour
        self.stop = stop

    def run_line(self, line):
        line = line.strip()
        if not line:
            return
        command_id = None
        try:
            command = json.loads(line)
            command_id = command.get("id")
            handler = getattr(self, "op_" + str(command.get("op")), None)
            if handler is None:
                raise ValueError("unknown op %r" % command.get("op"))
            results = handler(command) or {}
        except (ValueError, KeyError, TypeError, IndexError) as error:
            emit("error", id=command_id, message="%s: %s" % (type(error).__name__, error))
            return
        emit("done", id=command_id, **results)

    def op_on(self, command):
        self.behaviour.set_rule(command)

    def op_off(self, command):
        self.behaviour.drop_rule(command)

    def op_send(self, command):
        connection = self.hub.connection(command.get("conn"))
        self.hub.send(connection, command, connection.last_frame)

    def op_close(self, command):
        connection = self.hub.connection(command.get("conn"))
        connection.drop_after_frames(qtstream.to_int(command.get("after_frames", 0)), bool(command.get("abort")))

    def op_devices(self, command):
        self.hub.devices.configure(command)
        return self.hub.devices.state()

    def op_devices_state(self, command):
        return self.hub.devices.state()

    def op_account(self, command):
        registered = self.hub.accounts.register(command)
        if "cert_id" in registered and ("login" in command or "login_hash" in command):
            user_hash = (login.login_hash_of(command["login"]) if "login" in command
                         else bytes.fromhex(command["login_hash"]))
            self.hub.state.users.bind_certificate(int(registered["cert_id"]), user_hash)
            registered["user_hash"] = user_hash.hex()
        return registered

    def op_stateful(self, command):
        self.hub.state.configure(command)
        if self.hub.state.enabled and command.get("login", True):
            self.hub.accounts.enabled = True
        return {"on": self.hub.state.enabled}

    def op_accounts_state(self, command):
        return self.hub.state.state(self.hub.hex_fields)

    def op_codes(self, command):
        codes = self.hub.state.users.codes()
        if "credential" not in command:
            return {"codes": codes}
        credential = str(command["credential"])
        codes = [code for code in codes if code["credential"] == credential]
        if not codes:
            raise ValueError("no sign-up waits for a code for %s" % credential)
        return {"codes": codes}

    def op_totp(self, command):
        """The code a user's kept two-factor secret, or the secret given, gives now, "offset" steps
        away."""
        if "secret" in command:
            secret = str(command["secret"])
        else:
            user_hash = (login.login_hash_of(command["login"]) if "login" in command
                         else bytes.fromhex(command["login_hash"]))
            user = self.hub.state.users.user(user_hash, create=False)
            if user is None or user.two_factor_key is None:
                raise ValueError("no two-factor secret kept for %s" % user_hash.hex())
            secret = user.two_factor_key.decode("utf-8", "replace")
        offset = qtstream.to_int(command.get("offset", 0))
        code = totp.code(secret, self.hub.state.settings["totp_clock"], offset)
        if code is None:
            raise ValueError("the kept secret is not base32")
        return {"code": code, "secret": secret}

    def op_device_certificate(self, command):
        return self.hub.state.encryption_certs.make_device(self.hub.roots["test"], command)

    def op_user(self, command):
        return {"user_hash": self.hub.state.users.script(command).hex()}

    def op_group(self, command):
        return {"group_id": str(self.hub.state.group_chats.script(command))}

    def op_calls_state(self, command):
        return self.hub.state.calls.state_json()

    def op_groups_state(self, command):
        return self.hub.state.groups_state(self.hub.hex_fields)

    def op_release(self, command):
        """Sends (or with "drop" discards) the parts the stateful mode held back for that code, and
        the late link preview answers for 0x0B52."""
        state = self.hub.state
        code = qtstream.to_int(command["code"]) & 0x7FFF if "code" in command else None
        released, kept = [], []
        for entry in state.held if state is not None else []:
            (released if code is None or entry[1] == code else kept).append(entry)
        if state is not None:
            state.held = kept
        if code in (None, link_previews.PREVIEW):
            released += [(tag, link_previews.PREVIEW, written) for tag, written in self.hub.link_previews.release()]
        parts = 0
        for connection_id, _, held in released:
            parts += len(held)
            connection = self.hub.connections.get(connection_id)
            if connection is None or command.get("drop"):
                continue
            send = {key: command[key] for key in ("delay_ms", "gap_ms") if key in command}
            send["frames"] = [{"raw": data.hex()} for data in held]
            self.hub.send(connection, send, None)
        return {"parts": parts}

    def op_login(self, command):
        if "own_certs" in command:
            self.hub.own_certs_scripted = True
        self.hub.accounts.configure(command)
        return self.hub.accounts.state()

    def op_answers(self, command):
        self.hub.answers.configure(command)

    def op_instant_view(self, command):
        self.hub.instant_views.configure(command)

    def op_link_preview(self, command):
        self.hub.link_previews.configure(command)
        pem = self.hub.link_previews.certificate_pem()
        # A client checks a preview against the content certificate its login brings.
        if not self.hub.accounts.content_cert.get("cert"):
            self.hub.accounts.content_cert.update({"result": 0, "cert": pem.hex()})
        return {"content_cert": pem.decode("ascii")}

    def op_notify(self, command):
        targets = self._targets(command)
        writes = [data for entry in command["notifications"] for data in notify.plan(entry)]
        if not targets and command.get("hold"):
            self.hub.held_notifications.append((self._named_user(command), writes, None))
            return {"conns": [], "held": len(self.hub.held_notifications)}
        for connection in targets:
            for data in writes:
                connection.write(data)
            emit("sent", conn=connection.id, writes=len(writes), bytes=sum(map(len, writes)))
        return {"conns": [connection.id for connection in targets]}

    def _named_user(self, command):
        return (login.login_hash_of(command["user"]) if "user" in command
                else bytes.fromhex(command["user_hash"]))

    def _targets(self, command):
        if "user" in command or "user_hash" in command:
            user_hash = self._named_user(command)
            return [c for c in self.hub.connections.values()
                    if c.is_open() and c.signed_in is not None and c.user_hash == user_hash]
        if "cert_id" in command:
            cert_id = qtstream.to_int(command["cert_id"]) & 0xFFFFFFFFFFFFFFFF
            return [c for c in self.hub.connections.values() if c.is_open() and c.cert_id == cert_id]
        return [self.hub.connection(command.get("conn"))]

    def op_roots(self, command):
        return {name: ca.certificate_pem().decode("ascii") for name, ca in self.hub.roots.items()}

    def op_layout(self, command):
        types = [str(text) for text in command["types"]]
        for text in types:
            qtstream.parse_type(text)
        self.hub.layouts[qtstream.to_int(command["code"])] = types

    def op_config(self, command):
        self.hub.configure(command)

    def op_encode(self, command):
        return {"hex": qtstream.encode_fields(command["fields"]).hex()}

    def op_decode(self, command):
        values, rest = qtstream.decode_fields(command["types"], bytes.fromhex(command["hex"]))
        return {"values": values, "rest": rest}

    def op_reset(self, command):
        self.behaviour.rules.clear()
        self.hub.reset()

    def op_quit(self, command):
        self.hub.loop.call_soon(self.stop)


def read_stdin(loop, script, stop):
    for line in sys.stdin:
        loop.call_soon_threadsafe(script.run_line, line)
    loop.call_soon_threadsafe(stop)


async def serve(arguments):
    loop = asyncio.get_running_loop()
    test_root = certs.TestCa.load(arguments.ca_cert, arguments.ca_key)
    roots = {"test": test_root,
             "other": certs.TestCa.make_root(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, OTHER_ROOT_NAME)])),
             "impostor": certs.TestCa.make_root(test_root.certificate.subject)}
    hub = Hub(loop, {name: make_tls_context(ca, arguments.host) for name, ca in roots.items()},
              {"certificate": arguments.certificate})
    hub.roots = roots
    hub.new_state()
    hub.behaviour = StatefulBehaviour(hub)
    server = await loop.create_server(lambda: Connection(hub), arguments.host, 0)
    finished = asyncio.Event()
    script = Script(hub, hub.behaviour, finished.set)
    emit("listening", port=server.sockets[0].getsockname()[1])
    threading.Thread(target=read_stdin, args=(loop, script, finished.set), daemon=True).start()
    await finished.wait()
    server.close()
    for connection in list(hub.connections.values()):
        connection.close(abort=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ca-cert", required=True, help="PEM certificate of the root CA")
    parser.add_argument("--ca-key", required=True, help="PEM private key of the root CA")
    parser.add_argument("--host", default="127.0.0.1", help="IP address to listen on and to certify")
    parser.add_argument("--certificate", default="test", choices=Hub.CHOICES["certificate"],
                        help="root that issues the certificate shown by default")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
