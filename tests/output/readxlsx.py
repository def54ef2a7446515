"""Reads an .xlsx with the standard library alone and prints its cells as JSON:
{"sheets": [names in order], "cells": {sheet: {"A1": {"t": type, "v": value, "f": formula}}}}.
A cell's type is the file's own: "n" for a number, "s" for a shared string, "str" for a
formula's text result."""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"

with zipfile.ZipFile(sys.argv[1]) as book:
    shared = []
    if "xl/sharedStrings.xml" in book.namelist():
        for si in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", NS):
            shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
    rels = {r.get("Id"): r.get("Target") for r in
            ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))}
    names, cells = [], {}
    for sheet in ET.fromstring(book.read("xl/workbook.xml")).find("m:sheets", NS):
        name = sheet.get("name")
        names.append(name)
        cells[name] = {}
        part = ET.fromstring(book.read("xl/" + rels[sheet.get(REL)]))
        for c in part.iter("{%s}c" % NS["m"]):
            kind = c.get("t", "n")
            v = c.find("m:v", NS)
            f = c.find("m:f", NS)
            value = None if v is None else v.text
            if kind == "s" and value is not None:
                value = shared[int(value)]
            elif kind == "n" and value is not None:
                value = float(value)
            cells[name][c.get("r")] = {"t": kind, "v": value,
                                       "f": None if f is None else f.text}
json.dump({"sheets": names, "cells": cells}, sys.stdout, ensure_ascii=False)
