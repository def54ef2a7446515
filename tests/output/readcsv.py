"""Reads a CSV file written in Windows' Japanese code page with Python's own csv module and
prints its rows as JSON."""
import csv
import json
import sys

with open(sys.argv[1], encoding="cp932", newline="") as f:
    json.dump(list(csv.reader(f)), sys.stdout, ensure_ascii=False)
