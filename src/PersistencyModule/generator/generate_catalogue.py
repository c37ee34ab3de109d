#!/usr/bin/env python3
"""Expands the catalogue's range lists (catalogue_ranges.txt) into NotificationCatalogue.def,
one X-macro row per notification id.

    generate_catalogue.py            rewrites ../NotificationCatalogue.def
    generate_catalogue.py --check    fails when ../NotificationCatalogue.def is not what the
                                     range lists give (run by ctest)

Every row is the attribute values the range lists give its id: the value of the group that
lists the id, or the attribute's "unless listed" value. The script stops on anything it does
not understand, on an id listed twice for one attribute, on a span that does not start and
end on catalogue ids, and on an id without a priority.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
RANGES = HERE / "catalogue_ranges.txt"
OUTPUT = HERE.parent / "NotificationCatalogue.def"

# Bit names of the .def, in the order in which the record lists their texts.
CHANNEL_TYPES = {"PrimaryDisplay": "PRIMARY", "SecondaryDisplay": "SECONDARY", "Audio": "AUDIO", "HUD": "HUD"}
CLASSIFICATIONS = {
    "CentralHighPriorityWarning": "CENTRAL_HIGH_PRIORITY",
    "CentralPriorityWarning": "CENTRAL_PRIORITY",
    "PersistentVehicleDefect": "VEHICLE_DEFECT",
    "PersistentVeldran": "PERSISTENT_VELDRAN",
    "DynamicVeldran": "DYNAMIC_VELDRAN",
}
LISTS = {"filtered": "FILTERED", "active": "ACTIVE", "history": "HISTORY"}


class RangeError(Exception):
    pass


NO_DEFAULT = object()


def parse_id(text):
    if not re.fullmatch(r"[0-9A-F]{4}", text):
        raise RangeError(f"not an id: {text!r}")
    return int(text, 16)


def parse_spans(text):
    """'A000, A06B-A070' -> [(0xA000, 0xA000), (0xA06B, 0xA070)]"""
    spans = []
    for item in text.split(", "):
        first, _, last = item.partition("-")
        spans.append((parse_id(first), parse_id(last or first)))
    return spans


def flags(text, names, none_word):
    """'"PrimaryDisplay" + "Audio"' -> 'PRIMARY | AUDIO'; the none word -> its own token."""
    if text == none_word:
        return None
    parts = [part.strip().strip('"') for part in text.split(" + ")]
    unknown = [part for part in parts if part not in names]
    if unknown:
        raise RangeError(f"unknown value {unknown} in {text!r}")
    order = list(names)
    if sorted(parts, key=order.index) != parts:
        raise RangeError(f"values out of order in {text!r}")
    return " | ".join(names[part] for part in parts)


def confirmation(text):
    match = re.fullmatch(r"necessity (\d) with possibility (\d)", text)
    if not match:
        raise RangeError(f"not a confirmation: {text!r}")
    return int(match.group(1)), int(match.group(2))


def boolean(text):
    if text not in ("true", "false"):
        raise RangeError(f"not a flag: {text!r}")
    return text


# Attribute line title -> (key, value parser).
ATTRIBUTES = {
    "Priority": ("priority", int),
    "Displacement behaviour": ("displacement", int),
    "Minimal show time": ("minimal", int),
    "Shortened show time": ("shortened", int),
    "Normal show time": ("normal", int),
    "Confirmation": ("confirmation", confirmation),
    "Channel types": ("channelTypes", lambda t: flags(t, CHANNEL_TYPES, "none")),
    "Repeat strategy": ("repeat", int),
    "Group": ("group", int),
    "Retrigger notification": ("retrigger", boolean),
    "Classifications": ("classifications", lambda t: flags(t, CLASSIFICATIONS, "none")),
    "Diagnostic lists (filtered, active, history)": ("lists", lambda t: flags(t, LISTS, "none")),
}


def read_lines():
    lines = {}
    for line in RANGES.read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        if not line.startswith("- "):
            raise RangeError(f"unexpected line: {line[:40]!r}")
        title, _, body = line[2:].partition(": ")
        lines[title] = body.rstrip(".")
    return lines


def expand_ids(lines):
    (title,) = [t for t in lines if t.startswith("Ids (")]
    expected = int(re.fullmatch(r"Ids \((\d+)\)", title).group(1))
    ids = []
    for first, last in parse_spans(lines.pop(title)):
        ids.extend(range(first, last + 1))
    if len(ids) != expected or len(set(ids)) != expected or ids != sorted(ids):
        raise RangeError(f"{len(ids)} ids listed, {expected} announced")
    return ids


def expand_attribute(title, body, parse, ids):
    """The value of every id for one attribute line."""
    catalogue = set(ids)
    groups = body.split("; ")
    default = NO_DEFAULT
    if groups[0].endswith(" unless listed"):
        default = parse(groups.pop(0)[: -len(" unless listed")])
    values = {}
    for group in groups:
        value_text, separator, spans_text = group.rpartition(": ")
        if not separator:
            raise RangeError(f"{title}: no value in {group[:40]!r}")
        value = parse(value_text)
        for first, last in parse_spans(spans_text):
            if first not in catalogue or last not in catalogue or first > last:
                raise RangeError(f"{title}: span {first:04X}-{last:04X} does not run between catalogue ids")
            for id_ in range(first, last + 1):
                if id_ not in catalogue:
                    continue
                if id_ in values:
                    raise RangeError(f"{title}: {id_:04X} listed twice")
                values[id_] = value
    for id_ in ids:
        if id_ not in values:
            if default is NO_DEFAULT:
                raise RangeError(f"{title}: {id_:04X} has no value")
            values[id_] = default
    return values


def build_rows():
    lines = read_lines()
    ids = expand_ids(lines)
    unknown = set(lines) - set(ATTRIBUTES)
    missing = set(ATTRIBUTES) - set(lines)
    if unknown or missing:
        raise RangeError(f"unknown attributes {sorted(unknown)}, missing {sorted(missing)}")
    columns = {key: expand_attribute(title, lines[title], parse, ids) for title, (key, parse) in ATTRIBUTES.items()}

    rows = []
    for id_ in ids:
        necessity, possibility = columns["confirmation"][id_]
        classifications = columns["classifications"][id_]
        vehicle_status = classifications is not None and "VEHICLE_DEFECT" in classifications.split(" | ")
        rows.append(
            [
                f"0x{id_:04X}",
                str(columns["priority"][id_]),
                str(columns["displacement"][id_]),
                str(columns["minimal"][id_]),
                str(columns["shortened"][id_]),
                str(columns["normal"][id_]),
                str(necessity),
                str(possibility),
                columns["channelTypes"][id_] or "NO_CHANNEL_TYPES",
                str(columns["repeat"][id_]),
                "true" if vehicle_status else "false",
                str(columns["group"][id_]),
                columns["retrigger"][id_],
                classifications or "NO_CLASSIFICATIONS",
                columns["lists"][id_] or "NO_LISTS",
            ]
        )
    return rows


HEADER = """\
// GENERATED by generator/generate_catalogue.py from generator/catalogue_ranges.txt; do not edit.
// Regenerate: python3 src/PersistencyModule/generator/generate_catalogue.py
//
// One row per catalogue entry, ascending by id:
// QEV_CATALOGUE_ENTRY(id, priority, displacement behaviour, minimal / shortened / normal show
//     time, confirmation necessity, confirmation possibility, channel types, repeat strategy,
//     vehicle status, group, retrigger notification, classifications, diagnostic lists)
// Channel types, classifications and lists are bit sets whose texts the record receives in
// bit order.
"""


def render(rows):
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    numeric = [all(re.fullmatch(r"-?\d+", row[i]) for row in rows) for i in range(len(rows[0]))]
    out = [HEADER]
    for row in rows:
        cells = [cell.rjust(w) if n else cell.ljust(w) for cell, w, n in zip(row, widths, numeric)]
        out.append("QEV_CATALOGUE_ENTRY(" + ", ".join(cells).rstrip() + ")\n")
    return "".join(out)


def main(argv):
    try:
        text = render(build_rows())
    except RangeError as error:
        print(f"{RANGES.name}: {error}", file=sys.stderr)
        return 1
    if argv[1:] == ["--check"]:
        if OUTPUT.read_text() != text:
            print(f"{OUTPUT.name} is out of date: run {Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    if argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    OUTPUT.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
