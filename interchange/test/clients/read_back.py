# Reads an export of cmndata as the README shows: the identifier as text,
# every column its type from the descriptor's schema. Prints a line per row:
# the identifier, a tab, the position, a tab, the bits of every value as
# single precision ("NA" for an empty cell).
#
# Usage: python3 read_back.py CSV DESCRIPTOR
import json
import sys

import numpy
import pandas

csv, descriptor = sys.argv[1:3]
schema = json.load(open(descriptor, encoding="utf-8"))["schema"]
types = {"string": str, "integer": "Int64", "number": "float64"}
d = pandas.read_csv(csv, dtype={f["name"]: types[f["type"]] for f in schema["fields"]},
                    keep_default_na=False, na_values=schema["missingValues"] + ["NaN"])
numbers = [f["name"] for f in schema["fields"] if f["type"] == "number"]
values = d[numbers].to_numpy(dtype=numpy.float64)
bits = values.astype(numpy.float32).view(numpy.uint32)
for i in range(len(d)):
    cells = ["NA" if numpy.isnan(values[i, c]) else "%08x" % bits[i, c] for c in range(len(numbers))]
    print("%s\t%d\t%s" % (d["identifier"][i], d["position"][i], " ".join(cells)))
