#!/usr/bin/env python3
"""Transcribes the switch-on/off conditions (condition_rows.txt) into ConditionTable.cpp.

    generate_conditions.py            rewrites ../ConditionTable.cpp
    generate_conditions.py --check    fails when ../ConditionTable.cpp is not what the rows give
                                      (run by ctest)

The rows are read as the condition tables write them. A condition is an expression over
atoms in back-quotes (`RES[key=k].member op v`, `RES[*].member op v`, `clamp15OnFor(ms)`,
`changedWithin(ms)`), the connectives AND, OR and NOT, and at most two levels of parentheses;
a level joins its operands with one connective only. The few parts written in words must be
one of the sentences in WORDED_* below, each of which stands for a named piece of code in the
checker. The script stops on anything else: an unknown line, resource, member, accessor or
id, a reference that does not fit the member's type, a row given twice, a list entry that
names no condition, a re-check of a notification without parameters, a condition slot without
its row, a resource without its list.

It does not judge the lists against the rows, nor the counts the tables state against what
they hold: it writes both down, and the checker's self-check test compares them.

Inputs besides the rows: the vehicle service table (resources, services, record members),
FieldAccessors.def (the accessors the atoms call) and ConditionIds.def (the condition slots).
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
MODULE = HERE.parent
ROOT = MODULE.parent.parent
ROWS = HERE / "condition_rows.txt"
OUTPUT = MODULE / "ConditionTable.cpp"
SERVICE_TABLE = ROOT / "platform/com/include/kpx/services/VehicleServices.def"
ACCESSORS = MODULE / "FieldAccessors.def"
CONDITION_IDS = MODULE / "ConditionIds.def"

OPERATORS = {"==": 0, "!=": 1, "<": 2, ">": 3}
MAX_PARENTHESIS_DEPTH = 2

# A part of a condition that no atom expresses: a service's signal is missing. It reads the
# resource and the availability flag of the resource's service.
WORDED_SIGNAL_MISSING = re.compile(
    r"\(the (?P<service>\w+) service is not available; "
    r"or the first `(?P<res1>[A-Z0-9_]+)` element whose `(?P<key1>\w+)` is (?P<k1>\d+) has no `(?P<member>\w+)`; "
    r"or `(?P<res2>[A-Z0-9_]+)` has been received and holds no element whose `(?P<key2>\w+)` is (?P<k2>\d+)\)"
)

# Whole rows written in words, with the evaluator (the checker's named code) each stands for.
WORDED_ROWS = {
    "IMMOBILIZER_LOCKED_WITH_LEARNED_KEY": (
        "True when `IMMOBILIZER_INFO` holds an element with `elementId` present whose `isLocked` is present "
        "and true and whose `stateOfLife` is present and equal to 2, and an element with `elementId` present "
        "whose `learningKeyValue` and `learnedKeyValue` are both present and equal (one element may satisfy "
        "both); elements without `elementId` are ignored, and an empty `IMMOBILIZER_INFO` gives false"
    ),
}

# Remarks after a row's expression. A binding remark makes the row's single any-element atom
# store the key it finds in the notification's bound element key; an order remark hands the
# whole evaluation to the named code of the id.
BINDING_REMARK = re.compile(
    r"; the `elementId` that the atom returns, or absence, becomes `boundElementKey_(?P<id>0xA[0-9A-F]{3})` "
    r"at every evaluation$"
)
BINDINGS = {0xA6D6: "BOUND_ELEMENT_KEY_0xA6D6", 0xA800: "BOUND_ELEMENT_KEY_0xA800"}
ORDER_REMARK = re.compile(r"; evaluated as stated below$")
ORDERED_ROWS = {0xA800: "DOORS_AND_LIDS_0xA800"}

GROUP_LINE = re.compile(r"^== (?P<title>[^:=]+): (?:(?P<lists>\d+) lists, )?(?P<rows>\d+) rows ==$")
LIST_LINE = re.compile(r"^- `(?P<resource>[A-Z0-9_]+)` \((?P<counts>[^)]*)\): (?P<entries>.*)\.$")
ROW_LINE = re.compile(r"^\| (?P<id>0xA[0-9A-F]{3}) \| (?P<condition>.*) \|$")
LIST_COUNTS = re.compile(r"^(?:(?P<conditions>\d+) conditions?)?(?:, )?(?:(?P<checks>\d+) parameter re-checks?)?$")
LIST_ENTRY = re.compile(r"^(?:(?P<id>0xA[0-9A-F]{3})|param\((?P<param>0xA[0-9A-F]{3}), (?P<position>\d+)\))$")
ATOM = re.compile(
    r"^(?P<resource>[A-Z][A-Z0-9_]*)\[(?:(?P<key>\w+)=(?P<k>\d+)|\*)\]\.(?P<member>\w+) "
    r"(?P<op>==|!=|<|>) (?P<reference>\S+)$"
)
TIME_ATOM = re.compile(r"^(?P<kind>clamp15OnFor|changedWithin)\((?P<ms>\d+)\)$")
TOKEN = re.compile(r"\s*(?:(?P<atom>`[^`]*`)|(?P<open>\()|(?P<close>\))|(?P<word>AND|OR|NOT)(?![\w])|(?P<marker>@\d+@))")

RANGES = {"U8": (0, 0xFF), "U32": (0, 0xFFFFFFFF), "I32": (-0x80000000, 0x7FFFFFFF)}


class RowError(Exception):
    pass


def strip_comments(text):
    return [line for line in text.splitlines() if not line.lstrip().startswith("//")]


def read_service_table():
    """(resources: name -> (index, service, record fields), services: name -> service enumerator,
    members: (record) -> {member: type})"""
    services = {}
    resources = {}
    members = {}
    for line in strip_comments(SERVICE_TABLE.read_text()):
        line = line.strip()
        m = re.match(r"VEHICLE_SERVICE\((\w+), (\w+), (\w+), (\d+), ", line)
        if m:
            services[m.group(1)] = m.group(3)
            continue
        m = re.match(r"VEHICLE_FIELD\((\w+), \w+, (\w+), (\w+), (\w+), (\w+), \w+, \d+, (\d+)\)", line)
        if m:
            svc, svc_upper, field, field_cap, field_upper, index = m.groups()
            resources[f"{svc_upper}_{field_upper}"] = {
                "index": int(index), "Svc": svc, "SVC": svc_upper, "field": field, "record": f"{svc}_{field_cap}",
            }
            members[f"{svc}_{field_cap}"] = {}
            continue
        m = re.match(r"VEHICLE_MEMBER\((\w+), \w+, (\w+), (\w+), (\w+), \w+\)", line)
        if m:
            members[f"{m.group(1)}_{m.group(2)}"][m.group(3)] = m.group(4)
    return resources, services, members


def accessor_name(prefix, resource, key, member, keyed):
    svc = resource["Svc"]
    svc = svc.lower() if svc.isupper() else svc[0].lower() + svc[1:]
    return f"{prefix}{svc}_{resource['field']}__" + (f"{key}_{member}" if keyed else member)


def read_accessors(resources, members):
    """(form, resource, key member, member) -> (name, type)"""
    accessors = {}
    for line in strip_comments(ACCESSORS.read_text()):
        m = re.match(r"QEV_(KEYED_ACCESSOR|ANY_ELEMENT_ACCESSOR|CHANGED_TEST)\((\w+), (\w+), (\w+), (\w+), (\w+)\)$",
                     line.strip())
        if not m:
            continue
        form, name, res, key, member, type_ = m.groups()
        if res not in resources:
            raise RowError(f"FieldAccessors.def: {name}: no resource {res}")
        resource = resources[res]
        record = members[resource["record"]]
        expected = accessor_name("check_changed_" if form == "CHANGED_TEST" else "get_", resource, key, member,
                                 form != "ANY_ELEMENT_ACCESSOR")
        if name != expected:
            raise RowError(f"FieldAccessors.def: {name} should be spelled {expected}")
        if next(iter(record)) != key or record[key] != "U32":
            raise RowError(f"FieldAccessors.def: {name}: {key} is not the key member of {resource['record']}")
        if record.get(member) != type_:
            raise RowError(f"FieldAccessors.def: {name}: {resource['record']}.{member} is not {type_}")
        accessors[(form, res, key, member)] = (name, type_)
    return accessors


def read_condition_ids():
    ids = [int(m.group(1), 16) for m in re.finditer(r"^QEV_CONDITION_ID\((0x[0-9A-F]{4})\)", CONDITION_IDS.read_text(),
                                                     re.M)]
    return {id_: slot for slot, id_ in enumerate(ids)}


class Transcriber:
    def __init__(self):
        self.resources, self.services, self.members = read_service_table()
        self.accessors = read_accessors(self.resources, self.members)
        self.slots = read_condition_ids()
        self.groups = []
        self.lists = {}
        self.rows = {}
        self.atoms = []
        self.atom_index = {}

    # --- rows ----------------------------------------------------------------------------

    def atom(self, text):
        m = TIME_ATOM.match(text)
        if m:
            kind = "CLAMP15_ON_FOR" if m.group("kind") == "clamp15OnFor" else "CHANGED_WITHIN"
            return self.intern(dict(kind=kind, key=int(m.group("ms")), text=text))
        m = ATOM.match(text)
        if not m:
            raise RowError(f"not an atom: `{text}`")
        res = m.group("resource")
        if res not in self.resources:
            raise RowError(f"no resource {res}")
        keyed = m.group("key") is not None
        record = self.members[self.resources[res]["record"]]
        key = m.group("key") if keyed else next(iter(record))
        form = "KEYED_ACCESSOR" if keyed else "ANY_ELEMENT_ACCESSOR"
        found = self.accessors.get((form, res, key, m.group("member")))
        if not found:
            raise RowError(f"no accessor for `{text}`")
        name, type_ = found
        return self.intern(dict(kind="KEYED" if keyed else "ANY_ELEMENT", accessor=name, resource=res,
                                key=int(m.group("k")) if keyed else 0, op=OPERATORS[m.group("op")],
                                reference=self.reference(m.group("reference"), type_, text), type=type_, text=text))

    @staticmethod
    def reference(text, type_, atom):
        if type_ == "BOOL":
            if text not in ("true", "false"):
                raise RowError(f"`{atom}`: a bool member takes true or false")
            return text == "true"
        if type_ == "F32":
            if not re.fullmatch(r"-?\d+\.\d+", text):
                raise RowError(f"`{atom}`: a float reference has a decimal point")
            return float(text)
        if not re.fullmatch(r"-?\d+", text):
            raise RowError(f"`{atom}`: an integer member takes a decimal integer")
        value = int(text)
        low, high = RANGES[type_]
        if not low <= value <= high:
            raise RowError(f"`{atom}`: {value} does not fit {type_}")
        return value

    def signal_missing(self, m):
        if m.group("res1") != m.group("res2") or m.group("key1") != m.group("key2") or m.group("k1") != m.group("k2"):
            raise RowError(f"the signal-missing words name two elements: {m.group(0)}")
        res = m.group("res1")
        if res not in self.resources:
            raise RowError(f"no resource {res}")
        if self.resources[res]["Svc"] != m.group("service"):
            raise RowError(f"the {m.group('service')} service does not serve {res}")
        found = self.accessors.get(("KEYED_ACCESSOR", res, m.group("key1"), m.group("member")))
        if not found:
            raise RowError(f"no keyed accessor for {res}[{m.group('key1')}].{m.group('member')}")
        text = f"signalMissing({res}[{m.group('key1')}={m.group('k1')}].{m.group('member')})"
        return self.intern(dict(kind="SIGNAL_MISSING", accessor=found[0], resource=res, key=int(m.group("k1")),
                                text=text))

    def intern(self, atom):
        atom.setdefault("binding", "NONE")
        key = tuple(sorted((k, v) for k, v in atom.items()))
        if key not in self.atom_index:
            self.atom_index[key] = len(self.atoms)
            self.atoms.append(atom)
        return self.atom_index[key]

    def expression(self, text):
        markers = []

        def mark(m):
            markers.append(self.signal_missing(m))
            return f"@{len(markers) - 1}@"

        text = WORDED_SIGNAL_MISSING.sub(mark, text)
        tokens = []
        position = 0
        while position < len(text):
            m = TOKEN.match(text, position)
            if not m or m.end() == position:
                raise RowError(f"not understood: {text[position:]!r}")
            position = m.end()
            kind = m.lastgroup
            value = m.group(kind)
            if kind == "atom":
                tokens.append(("atom", self.atom(value[1:-1])))
            elif kind == "marker":
                tokens.append(("atom", markers[int(value[1:-1])]))
            else:
                tokens.append((value, None))
        tokens.append(("end", None))
        parser = Parser(tokens)
        tree = parser.expression(0)
        parser.expect("end")
        return tree

    def row(self, id_, text, group):
        if id_ not in self.slots:
            raise RowError(f"0x{id_:04X} has no condition slot (ConditionIds.def)")
        if id_ in self.rows:
            raise RowError(f"0x{id_:04X} has two rows")
        evaluator = "EXPRESSION"
        binding = None
        tree = None
        for name, sentence in WORDED_ROWS.items():
            if text == sentence:
                evaluator = name
                break
        else:
            m = BINDING_REMARK.search(text)
            if m:
                if int(m.group("id"), 16) != id_:
                    raise RowError(f"0x{id_:04X} binds the key of {m.group('id')}")
                binding = BINDINGS[id_]
                text = text[: m.start()]
            m = ORDER_REMARK.search(text)
            if m:
                if id_ not in ORDERED_ROWS:
                    raise RowError(f"0x{id_:04X}: no named code evaluates it in its own order")
                evaluator = ORDERED_ROWS[id_]
                text = text[: m.start()]
            tree = self.expression(text)
            if binding:
                if tree[0] != "atom" or self.atoms[tree[1]]["kind"] != "ANY_ELEMENT":
                    raise RowError(f"0x{id_:04X}: only a single any-element atom binds a key")
                atom = dict(self.atoms[tree[1]], binding=binding)
                tree = ("atom", self.intern(atom))
        reads = {res for res in re.findall(r"`([A-Z][A-Z0-9_]*)", text) if res in self.resources}
        reads |= {self.atoms[a]["resource"] for a in atoms_of(tree) if "resource" in self.atoms[a]}
        self.rows[id_] = dict(id=id_, group=group, evaluator=evaluator, tree=tree, text=text,
                              reads=sorted(reads, key=lambda r: self.resources[r]["index"]))

    # --- lists ---------------------------------------------------------------------------

    def list_(self, m, group):
        res = m.group("resource")
        if res not in self.resources:
            raise RowError(f"no resource {res}")
        if res in self.lists:
            raise RowError(f"{res} has two lists")
        counts = LIST_COUNTS.match(m.group("counts"))
        if not counts or not (counts.group("conditions") or counts.group("checks")):
            raise RowError(f"{res}: counts not understood: {m.group('counts')!r}")
        entries = []
        for text in re.split(r", (?!\d+\))", m.group("entries")):
            entry = LIST_ENTRY.match(text)
            if not entry:
                raise RowError(f"{res}: not a list entry: {text!r}")
            if entry.group("id"):
                entries.append((int(entry.group("id"), 16), -1))
            else:
                entries.append((int(entry.group("param"), 16), int(entry.group("position"))))
        for id_, _ in entries:
            if id_ not in self.slots:
                raise RowError(f"{res}: 0x{id_:04X} has no condition slot (ConditionIds.def)")
        self.lists[res] = dict(group=group, entries=entries, conditions=int(counts.group("conditions") or 0),
                               checks=int(counts.group("checks") or 0))

    def read(self, text):
        group = None
        for number, line in enumerate(text.splitlines(), 1):
            try:
                if not line.strip() or line.startswith("#"):
                    continue
                m = GROUP_LINE.match(line)
                if m:
                    self.groups.append(dict(title=m.group("title"), lists=int(m.group("lists") or 0),
                                            rows=int(m.group("rows"))))
                    group = len(self.groups) - 1
                    continue
                if group is None:
                    raise RowError("a row or list before the first group line")
                m = ROW_LINE.match(line)
                if m:
                    self.row(int(m.group("id"), 16), m.group("condition"), group)
                    continue
                m = LIST_LINE.match(line)
                if m:
                    self.list_(m, group)
                    continue
                raise RowError("not a group, list or row line")
            except RowError as error:
                raise RowError(f"{ROWS.name}:{number}: {error}") from None
        parameterised = {id_ for id_, row in self.rows.items() if self.parameterised(row)}
        for res, list_ in self.lists.items():
            for id_, position in list_["entries"]:
                if position >= 0 and id_ not in parameterised:
                    raise RowError(f"{res}: param(0x{id_:04X}, {position}): the notification has no parameters")

    def check_complete(self):
        for id_ in self.slots:
            if id_ not in self.rows:
                raise RowError(f"0x{id_:04X} has a condition slot (ConditionIds.def) but no row")
        for res in self.resources:
            if res not in self.lists:
                raise RowError(f"{res} has no list")

    def parameterised(self, row):
        return self.groups[row["group"]]["title"] == "parameterised notifications"

    # --- output --------------------------------------------------------------------------

    def renumber_atoms(self):
        """Keeps the atoms that rows use, numbered in the order the rows first use them."""
        order = {}
        for _, row in sorted(self.rows.items()):
            for atom in atoms_of(row["tree"]):
                order.setdefault(atom, len(order))
        self.atoms = [atom for atom, _ in sorted(((self.atoms[a], n) for a, n in order.items()), key=lambda x: x[1])]
        for row in self.rows.values():
            row["tree"] = renumbered(row["tree"], order)

    def generate(self):
        self.renumber_atoms()
        nodes = []
        node_start = {}
        rows_by_slot = {}
        for id_, row in sorted(self.rows.items()):
            rows_by_slot[self.slots[id_]] = row
            if row["tree"] is not None:
                node_start[id_] = len(nodes)
                flatten(row["tree"], nodes)
        reads = []
        out = [
            "// GENERATED by generator/generate_conditions.py from generator/condition_rows.txt; do not edit.",
            "// Regenerate: python3 src/ConditionCheckerModule/generator/generate_conditions.py",
            "// (ctest runs it with --check and fails while this file differs from what the rows give.)",
            "//",
            "// The switch-on/off conditions as data for the checker's evaluator: the distinct atoms, the",
            "// expression of each row in prefix order, the rows by condition slot, the resources each row",
            "// reads, and the re-evaluation list of each resource in its given order.",
            "",
            '#include "ConditionCheckerModule/ConditionTable.h"',
            "",
            "#include <iterator>",
            "",
            "namespace qev::conditions {",
            "",
            "using R = ConditionCheckerServiceResource;",
            "",
            "// clang-format off",
            f"const Atom CONDITION_ATOMS[] = {{",
        ]
        for index, atom in enumerate(self.atoms):
            out.append(f"    /* {index:3} */ {atom_initializer(atom)},  // {atom['text']}"
                       + (f" (binds {atom['binding']})" if atom["binding"] != "NONE" else ""))
        out += ["};", f"const std::size_t CONDITION_ATOM_COUNT = std::size(CONDITION_ATOMS);", ""]
        out.append("const Node CONDITION_NODES[] = {")
        for id_, row in sorted(self.rows.items()):
            if id_ not in node_start:
                continue
            start = node_start[id_]
            end = start + nodes[start]["size"]
            out.append(f"    // 0x{id_:04X}: {row_text(row)}")
            items = [node_initializer(node) for node in nodes[start:end]]
            for chunk in range(0, len(items), 4):
                out.append("    " + " ".join(item + "," for item in items[chunk:chunk + 4]))
        out += ["};", f"const std::size_t CONDITION_NODE_COUNT = std::size(CONDITION_NODES);", ""]
        read_start = {}
        for id_, row in sorted(self.rows.items()):
            read_start[id_] = len(reads)
            reads += row["reads"]
        out.append("const ConditionCheckerServiceResource CONDITION_READS[] = {")
        for chunk in range(0, len(reads), 3):
            out.append("    " + " ".join(f"R::{res}," for res in reads[chunk:chunk + 3]))
        out += ["};", ""]
        out.append("const ConditionRow CONDITION_ROWS[CONDITION_SLOT_COUNT] = {")
        for slot in range(len(self.slots)):
            row = rows_by_slot[slot]
            out.append(
                f"    {{0x{row['id']:04X}, Evaluator::{row['evaluator']}, {row['group']}, "
                f"{node_start.get(row['id'], 0)}, {read_start[row['id']]}, {len(row['reads'])}, "
                f"{'true' if self.parameterised(row) else 'false'}}},"
            )
        out += ["};", ""]
        items = []
        list_start = {}
        for res in sorted(self.lists, key=lambda r: self.resources[r]["index"]):
            list_start[res] = len(items)
            items += [(res, entry) for entry in self.lists[res]["entries"]]
        out.append("const ListItem CONDITION_LIST_ITEMS[] = {")
        current = None
        for res, (id_, position) in items:
            if res != current:
                out.append(f"    // {res}")
                current = res
            out.append(f"    {{{self.slots[id_]}, 0x{id_:04X}, {position}}},"
                       + ("" if position < 0 else f"  // param(0x{id_:04X}, {position})"))
        out += ["};", ""]
        out.append("const ResourceList CONDITION_LISTS[CONDITION_CHECKER_SERVICE_RESOURCE_COUNT] = {")
        for res in sorted(self.resources, key=lambda r: self.resources[r]["index"]):
            list_ = self.lists[res]
            out.append(f"    {{{list_start[res]}, {len(list_['entries'])}, {list_['group']}, {list_['conditions']}, "
                       f"{list_['checks']}}},  // {res}")
        out += ["};", ""]
        out.append("const RowGroup CONDITION_GROUPS[] = {")
        for group in self.groups:
            out.append(f"    {{\"{group['title']}\", {group['rows']}, {group['lists']}}},")
        out += ["};", "const std::size_t CONDITION_GROUP_COUNT = std::size(CONDITION_GROUPS);", "// clang-format on",
                "", "}  // namespace qev::conditions", ""]
        return "\n".join(out)


class Parser:
    def __init__(self, tokens):
        self.tokens = tokens
        self.position = 0

    def peek(self):
        return self.tokens[self.position][0]

    def take(self):
        token = self.tokens[self.position]
        self.position += 1
        return token

    def expect(self, kind):
        if self.peek() != kind:
            raise RowError(f"expected {kind}, found {self.peek()}")
        self.take()

    def expression(self, depth):
        operands = [self.operand(depth)]
        connective = None
        while self.peek() in ("AND", "OR"):
            word = self.take()[0]
            if connective and word != connective:
                raise RowError("AND and OR joined on one level without parentheses")
            connective = word
            operands.append(self.operand(depth))
        return (connective, operands) if connective else operands[0]

    def operand(self, depth):
        kind, value = self.take()
        if kind == "NOT":
            return ("NOT", [self.operand(depth)])
        if kind == "(":
            if depth == MAX_PARENTHESIS_DEPTH:
                raise RowError(f"more than {MAX_PARENTHESIS_DEPTH} levels of parentheses")
            inner = self.expression(depth + 1)
            self.expect(")")
            return inner
        if kind == "atom":
            return ("atom", value)
        raise RowError(f"expected an operand, found {kind}")


def atoms_of(tree):
    if tree is None:
        return []
    if tree[0] == "atom":
        return [tree[1]]
    return [a for operand in tree[1] for a in atoms_of(operand)]


def renumbered(tree, order):
    if tree is None:
        return None
    if tree[0] == "atom":
        return ("atom", order[tree[1]])
    return (tree[0], [renumbered(operand, order) for operand in tree[1]])


def flatten(tree, nodes):
    start = len(nodes)
    if tree[0] == "atom":
        nodes.append(dict(kind="ATOM", operands=0, size=1, atom=tree[1]))
        return
    nodes.append(dict(kind=tree[0], operands=len(tree[1]), size=0, atom=0))
    for operand in tree[1]:
        flatten(operand, nodes)
    nodes[start]["size"] = len(nodes) - start
    if len(tree[1]) > 255 or nodes[start]["size"] > 0xFFFF:
        raise RowError("expression too large")


def atom_initializer(atom):
    accessor = f"Accessor::{atom['accessor']}" if "accessor" in atom else "Accessor{}"
    reference = atom.get("reference", 0)
    if atom.get("type") == "F32":
        integer, real = 0, f"{reference!r}f"
    else:
        integer, real = int(reference), "0.0f"
    return (f"{{AtomKind::{atom['kind']}, {accessor}, {atom.get('op', 0)}, Binding::{atom['binding']}, "
            f"{atom['key']}u, {integer}, {real}}}")


def node_initializer(node):
    return f"{{NodeKind::{node['kind']}, {node['operands']}, {node['size']}, {node['atom']}}}"


def row_text(row):
    text = re.sub(r"`", "", row["text"])
    return text if len(text) <= 160 else text[:157] + "..."


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        transcriber = Transcriber()
        transcriber.read(ROWS.read_text())
        transcriber.check_complete()
        generated = transcriber.generate()
    except RowError as error:
        print(f"generate_conditions.py: {error}", file=sys.stderr)
        return 1
    if check:
        if OUTPUT.read_text() != generated:
            print(f"{OUTPUT} is not what {ROWS.name} gives; run generate_conditions.py", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(generated)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
