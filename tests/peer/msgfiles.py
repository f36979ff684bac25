"""The message service's file uploads and downloads on a file host of its own, and encrypted headers.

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
