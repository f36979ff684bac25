"""The message service's pages of chat messages and service messages.

An extension of msgservice.py: see Extension there. It answers nothing yet.
"""

# The records read from the bodies of these paths (path -> msgrecords.Record).
REQUEST_RECORDS = {}


class Extension:
    def __init__(self, service):
        self.service = service
        self.ops = {}

    def reset(self):
        pass

    def answer(self, method, path, record, values, body):
        return None
