#!/usr/bin/python3
"""Reads a CSV file the way a program that imports one does, with Python's
csv module (strict: a stray quote is an error), for the review's export.

  csv_tool.py rows PATH
      prints every row of PATH (UTF-8, RFC 4180), one a line: its fields
      separated by blanks, each the hex of its UTF-8 bytes ("-" for an empty
      field), so that commas, quotes and line breaks inside fields survive
      the trip. Exits 1 when the file is not well-formed CSV or not UTF-8.
"""
import csv
import sys


def rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f, strict=True):
            print(" ".join(field.encode("utf-8").hex() or "-" for field in row))


def main(argv):
    if len(argv) == 3 and argv[1] == "rows":
        try:
            rows(argv[2])
        except (csv.Error, UnicodeDecodeError) as e:
            print("not CSV: %s" % (e,))
            return 1
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
