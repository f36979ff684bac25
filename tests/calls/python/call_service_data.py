"""The data of a call service message, written independently of the client: compact JSON with the
keys in order, "data" the padded Base64 of a Qt data stream (version 16, big-endian) holding the
start as a QDateTime in UTC (a qint64 Julian day, quint32 milliseconds of the day, qint8 time spec
1), the duration and the call result as qint32.

usage: call_service_data.py <call id> <ISO start, UTC, with milliseconds> <duration ms> <result>
"""
import base64
import datetime
import json
import struct
import sys


def main():
    call_id, start_text, duration, result = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    start = datetime.datetime.strptime(start_text, "%Y-%m-%dT%H:%M:%S.%f")
    julian_day = start.date().toordinal() + 1721425
    midnight = start.replace(hour=0, minute=0, second=0, microsecond=0)
    ms_of_day = (start - midnight) // datetime.timedelta(milliseconds=1)
    stream = struct.pack(">qIbii", julian_day, ms_of_day, 1, duration, result)
    data = {"data": base64.b64encode(stream).decode("ascii"), "id": call_id}
    print(json.dumps(data, separators=(",", ":"), sort_keys=True))


if __name__ == "__main__":
    main()
