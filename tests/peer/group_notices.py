"""What the service tells a group's members of each change made to it after its making, as the
service messages a client reads them: a member who accepted the invitation, a new name, a new
avatar, members added or removed, a member who joined by a link, a member who left, administrator
rights given or taken, the group's closing. Each is a service post
in the group, in clear, credited to the member who made the change (the one who accepted, the one
who left), kept, notified and held as any other (routing.py's post_service); the contents are
QDataStream (version 16) fields:

    "com.zorbel.service.groupchat.accepted"          no content
    "com.zorbel.service.groupchat.namechanged.v2"    bytes initiator, i64 group id, bytes new name
    "com.zorbel.service.groupchat.avatarchanged.v2"  bytes initiator, i64 group id, bytes new small
                                                     avatar
    "com.zorbel.service.groupchat.useradded.v2"      bytes initiator, i64 group id, bytes added, bytes
                                                     description; a member who joined by a link is
                                                     both the initiator and the added one (a client
                                                     takes such a member in as accepted)
    "com.zorbel.service.groupchat.youareadded.v3"    the group's block as its making tells it, led by
                                                     the added member's hash, then i64 0, i64 first
                                                     message id, bytes first service message id
                                                     (empty), bool false: to the added member
    "com.zorbel.service.groupchat.userexcluded.v2"   bytes initiator, i64 group id, bytes removed
    "com.zorbel.service.groupchat.youareexcluded.v2" bytes initiator, i64 group id: to the removed one
    "com.zorbel.service.groupchat.userexit.v2"       bytes member, i64 group id, i64 device it left
                                                     from: to the members left and the member's own
                                                     devices (the one it left from passes it by)
    "com.zorbel.service.groupchat.admin.assigned"    bytes member, i64 group id, list<pair<bytes,u8>>
                                                     the members that are no administrators, with
                                                     their roles (1 member, 3 invited)
    "com.zorbel.service.groupchat.admin.unassigned"  bytes member, i64 group id
    "com.zorbel.service.groupchat.closed.v2"         bytes initiator, i64 group id

A notice of a change goes to the members the group names once it is made but the initiator, whose
device learns of it from the answer to its request; a member who left hears of it on the other
devices of the account too (the one it left from passes it by). The
sender message ids lie above every client's numbering and apart from the other notices' (this
base plus the message service's next id, which a restart keeps).
"""

import qtstream
import service_posts

GROUP_ACCEPTED = b"com.zorbel.service.groupchat.accepted"
NAME_CHANGED = b"com.zorbel.service.groupchat.namechanged.v2"
AVATAR_CHANGED = b"com.zorbel.service.groupchat.avatarchanged.v2"
USER_ADDED = b"com.zorbel.service.groupchat.useradded.v2"
YOU_ARE_ADDED = b"com.zorbel.service.groupchat.youareadded.v3"
USER_EXCLUDED = b"com.zorbel.service.groupchat.userexcluded.v2"
YOU_ARE_EXCLUDED = b"com.zorbel.service.groupchat.youareexcluded.v2"
USER_EXIT = b"com.zorbel.service.groupchat.userexit.v2"
ADMIN_ASSIGNED = b"com.zorbel.service.groupchat.admin.assigned"
ADMIN_UNASSIGNED = b"com.zorbel.service.groupchat.admin.unassigned"
GROUP_CLOSED = b"com.zorbel.service.groupchat.closed.v2"
# The base of these notices' sender message ids, apart from every other notice's in routing.py: a
# receiver takes a second message of one sender and id for a repeat.
NOTICE_ID_BASE = (1 << 62) + (1 << 55)
# The roles an administrator assignment lists the other members with.
ROLE_USER, ROLE_PENDING = 1, 3


def _fields(pairs):
    return qtstream.encode_fields([list(pair) for pair in pairs])


def _signed(value):
    return value - (1 << 64) if value >= 1 << 63 else value


class GroupNotices:
    """Posts the notices of the changes groups.py reports (its on_changed) through the router."""

    def __init__(self, router):
        self.router = router

    def changed(self, change, group, user, details):
        handler = getattr(self, "_" + change, None)
        if handler is not None:
            handler(group, user, **details)

    def _post(self, group, sender, mime_type, content, receivers):
        """Posts the notice to the receivers; the sender among them only once its request is
        answered."""
        if not receivers:
            return
        sender_message_id = NOTICE_ID_BASE + self.router.service.messages.next_id
        body = service_posts.write_notice(mime_type, sender, content, group.id, sender_message_id)
        self.router.post_service(sender, {"chatId": group.id, "senderMessageId": sender_message_id,
                                          "encrypted": False, "message": body, "serviceData": b"", "silent": False,
                                          "mentionList": []},
                                 to=[receiver for receiver in receivers if receiver != sender],
                                 later=[sender] if sender in receivers else [])

    @staticmethod
    def _others(group, user):
        return [member for member in group.members if member != user]

    def _accepted(self, group, user):
        self._post(group, user, GROUP_ACCEPTED, b"", self._others(group, user))

    def _renamed(self, group, user):
        self._post(group, user, NAME_CHANGED, _fields([("bytes", user.hex()), ("i64", group.id),
                                                       ("bytes", group.name.hex())]), self._others(group, user))

    def _avatar(self, group, user):
        self._post(group, user, AVATAR_CHANGED, _fields([("bytes", user.hex()), ("i64", group.id),
                                                         ("bytes", group.small_avatar.hex())]),
                   self._others(group, user))

    def _closed(self, group, user):
        self._post(group, user, GROUP_CLOSED, _fields([("bytes", user.hex()), ("i64", group.id)]),
                   self._others(group, user))

    def _joined(self, group, user):
        description = group.members[user].description
        self._post(group, user, USER_ADDED, _fields([("bytes", user.hex()), ("i64", group.id), ("bytes", user.hex()),
                                                     ("bytes", description.hex())]), self._others(group, user))

    def _added(self, group, user, added):
        first_id = self.router.service.messages.next_id
        for member_hash in added:
            description = group.members[member_hash].description
            others = [member for member in self._others(group, user) if member != member_hash]
            self._post(group, user, USER_ADDED, _fields([("bytes", user.hex()), ("i64", group.id),
                                                         ("bytes", member_hash.hex()),
                                                         ("bytes", description.hex())]), others)
            self._post(group, user, YOU_ARE_ADDED,
                       group.created_payload(member_hash) + _fields([("i64", 0), ("i64", first_id), ("bytes", ""),
                                                                     ("bool", False)]), [member_hash])

    def _removed(self, group, user, removed):
        for member_hash in removed:
            self._post(group, user, USER_EXCLUDED, _fields([("bytes", user.hex()), ("i64", group.id),
                                                            ("bytes", member_hash.hex())]), self._others(group, user))
            self._post(group, user, YOU_ARE_EXCLUDED, _fields([("bytes", user.hex()), ("i64", group.id)]),
                       [member_hash])

    def _left(self, group, user, device):
        self._post(group, user, USER_EXIT, _fields([("bytes", user.hex()), ("i64", group.id),
                                                    ("i64", _signed(device))]), list(group.members) + [user])

    def _admin(self, group, user, member, assigned):
        content = _fields([("bytes", member.hex()), ("i64", group.id)])
        if assigned:
            others = [[member_hash.hex(), ROLE_USER if info.accepted else ROLE_PENDING]
                      for member_hash, info in group.members.items() if not info.admin]
            content += _fields([("list<pair<bytes,u8>>", others)])
        self._post(group, user, ADMIN_ASSIGNED if assigned else ADMIN_UNASSIGNED, content, self._others(group, user))
