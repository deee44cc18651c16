"""Prints a table the way python3-dbfread reads it (GBK), for the xls2dbf convert tests.

Usage: /usr/bin/python3 convert_dbfread.py TABLE.dbf

Lines: "records N end 0x1A", one "field NAME TYPE LENGTH DECIMALS" per field, then one line per
record with the values' repr joined by "|".
"""
import struct
import sys

from dbfread import DBF

path = sys.argv[1]
table = DBF(path, encoding="gbk", load=True)
with open(path, "rb") as f:
    data = f.read()
count, header_length, record_length = struct.unpack_from("<IHH", data, 4)
end = header_length + count * record_length
marker = "0x%02X" % data[end] if end < len(data) else "none"
print("records %d end %s" % (len(table.records), marker))
for field in table.fields:
    print("field %s %s %d %d" % (field.name, field.type, field.length, field.decimal_count))
for record in table.records:
    print("|".join(repr(v) for v in record.values()))
