#!/usr/bin/env python3
"""Names private to a file must differ within its library.

CI compiles each library's files in batches (a unity build), where the
anonymous namespaces and `static` names of the batch's files meet in one
translation unit: two files that each define `number()` then clash, or turn
into overloads of each other, in CI only. This check finds, without a
compiler, every name defined at the top of an anonymous namespace or as a
file-scope `static` in more than one .cpp file of one library, so the local
build fails as CI's would.

    scripts/check-file-names.py [library folder ...]   (default: src/Core src/Models src/Views)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIBRARIES = ["src/Core", "src/Models", "src/Views"]


def strip(text):
    """The text with comments, string and character literals blanked out
    (newlines kept, so line numbers still hold)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = ")" + raw.group(1) + '"'
            j = text.find(end, i + raw.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + re.sub(r"[^\n]", " ", text[i:j])[2:])
            i = j
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isdigit() and i + 1 < n and text[i + 1].isalnum():  # 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def item_name(item):
    """The name one top-level declaration defines, or None."""
    item = re.sub(r"\s+", " ", item).strip()
    item = re.sub(r"^(template ?<.*?> ?)", "", item)
    if not item or item.startswith("using namespace") or item.startswith("static_assert"):
        return None
    m = re.match(r"(?:struct|class|union|enum(?: class| struct)?) (\w+)", item)
    if m:
        return m.group(1)
    # An alias may be declared again as the same type or namespace: only a
    # different meaning clashes.
    m = re.match(r"using (\w+) ?= ?(.*)", item)
    if m:
        return m.group(1) + " = " + m.group(2)
    m = re.match(r"using ((?:\w+::)+)(\w+)$", item)  # a using-declaration
    if m:
        return m.group(2) + " = " + m.group(1) + m.group(2)
    m = re.match(r"namespace (\w+) ?= ?([\w:]+)", item)
    if m:
        return m.group(1) + " = " + m.group(2)
    if "operator" in item.split("(")[0]:
        return None
    # The declarator: the identifier before the first "(", "=", "[" or "{"
    # outside template arguments.
    depth = 0
    for k, ch in enumerate(item):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and ch in "(=[{;":
            m = re.search(r"(\w+) ?$", item[:k])
            return m.group(1) if m else None
    m = re.search(r"(\w+) ?$", item)
    return m.group(1) if m else None


def private_names(text):
    """(name, line) of every name a file keeps to itself."""
    code = strip(text)
    names = []
    depth = 0
    anonymous = []  # depths at which anonymous namespaces opened
    item_start = 0
    named = False  # the current item's name is taken

    def level():
        return anonymous[-1] if anonymous else 0

    def take(head):
        if anonymous or re.match(r"\s*(template\s*<.*?>\s*)?static\s", head, re.S):
            name = item_name(head)
            if name:
                line = code.count("\n", 0, item_start) + head[: len(head) - len(head.lstrip())].count("\n") + 1
                names.append((name, line))

    i = 0
    while i < len(code):
        ch = code[i]
        if ch == "{":
            head = code[item_start:i]
            if re.search(r"(^|\W)namespace\s*$", head):
                anonymous.append(depth + 1)
                item_start, named = i + 1, False
            elif re.search(r"(^|\W)(namespace\s+[\w:]+|extern\s+\"\s*\")\s*$", head):
                item_start, named = i + 1, False
            elif depth == level():
                # A body: a function's, a type's or an initialiser's.
                if not named:
                    take(head)
                    named = True
                nest = 1
                j = i + 1
                while j < len(code) and nest:
                    nest += {"{": 1, "}": -1}.get(code[j], 0)
                    j += 1
                i = j
                # A function's body ends its item; a type or an initialiser
                # goes on to its ";".
                if re.search(r"\)[\w\s&:<>,-]*$", head) and "=" not in head.split("(")[0]:
                    item_start, named = i, False
                continue
            depth += 1
        elif ch == "}":
            if anonymous and depth == anonymous[-1]:
                anonymous.pop()
            depth -= 1
            item_start, named = i + 1, False
        elif ch == ";" and depth == level():
            if not named:
                take(code[item_start:i])
            item_start, named = i + 1, False
        i += 1
    return names


def main(folders):
    failed = False
    for folder in folders:
        seen = {}
        for path in sorted((ROOT / folder).rglob("*.cpp")):
            for name, line in private_names(path.read_text(encoding="utf-8")):
                seen.setdefault(name, []).append(f"{path.relative_to(ROOT)}:{line}")
        # An alias clashes only with a name of another meaning.
        byName = {}
        for key, places in seen.items():
            byName.setdefault(key.split(" = ")[0], []).append((key, places))
        for name, keys in sorted(byName.items()):
            places = [p for _, ps in keys for p in ps]
            files = {p.rsplit(":", 1)[0] for p in places}
            aliases = all(" = " in key for key, _ in keys)
            if len(files) > 1 and not (aliases and len(keys) == 1):
                failed = True
                print(f"{name}: " + ", ".join(places))
    if failed:
        print("check-file-names: a name private to a file is defined by another file of its library; "
              "in a batched build they meet (rename one)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or LIBRARIES))
