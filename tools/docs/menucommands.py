#!/usr/bin/env python3
"""The menu command numbers of the program's menus, as the script step `menu-command N` takes them.

Reads the menu bars (Resources/rsrc/MBAR) and menus (Resources/rsrc/MENU) and prints one Markdown
table per menu bar: each item's number (menu id x 100 + item, separators counted as items) and
the command id an item carries instead, where it has one.

  menucommands.py ROOT            print the tables
  menucommands.py ROOT --check F  exit 1 when file F does not hold exactly these tables between
                                  its "<!-- menu commands -->" and "<!-- end menu commands -->" lines
"""
import re
import sys
from pathlib import Path

BARS = {166: "No document window in front", 167: "The score window in front",
        168: "The scanned-page window in front"}
START, END = "<!-- menu commands -->", "<!-- end menu commands -->"


def read_menu(root, menu_id):
    title, items = "", []
    for line in (root / "Resources/rsrc/MENU" / str(menu_id)).read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line.startswith("title "):
            title = re.match(r'title "(.*)"', line).group(1)
        elif line == "separator" or line.startswith("separator "):
            items.append(None)
        elif line.startswith("item "):
            m = re.match(r'item "(.*?)"(.*)', line)
            rest = m.group(2)
            command = re.search(r"command (\S+)", rest)
            submenu = re.search(r"submenu (\d+)", rest)
            items.append({"text": m.group(1), "hidden": " hidden" in rest,
                          "command": command.group(1) if command else None,
                          "submenu": int(submenu.group(1)) if submenu else None})
    return title, items


def rows(root, menu_id, path, out, seen):
    if menu_id in seen:
        return
    seen.add(menu_id)
    title, items = read_menu(root, menu_id)
    path = path + [title]
    for n, item in enumerate(items, 1):
        if item is None or item["hidden"] or not item["text"]:
            continue
        name = " > ".join(path + [item["text"]])
        if item["submenu"]:
            rows(root, item["submenu"], path, out, seen)
            continue
        number = item["command"] if item["command"] else str(menu_id * 100 + n)
        out.append(f"| {number} | {name} |")


def tables(root):
    text = []
    for bar, caption in BARS.items():
        text.append(f"**{caption}** (menu bar {bar})\n")
        text.append("| command | menu item |")
        text.append("|---|---|")
        out = []
        for line in (root / "Resources/rsrc/MBAR" / str(bar)).read_text(encoding="utf-8").splitlines():
            m = re.match(r"\s*menu (\d+)", line)
            if m:
                rows(root, int(m.group(1)), [], out, set())
        text.extend(out)
        text.append("")
    return "\n".join(text).rstrip("\n") + "\n"


def main(argv):
    root = Path(argv[1])
    made = tables(root)
    if len(argv) == 4 and argv[2] == "--check":
        doc = Path(argv[3]).read_text(encoding="utf-8")
        if START not in doc or END not in doc:
            print(f"{argv[3]}: no {START} ... {END} section", file=sys.stderr)
            return 1
        held = doc.split(START, 1)[1].split(END, 1)[0].strip("\n") + "\n"
        if held != made:
            print(f"{argv[3]}: the menu command table differs from the menus; remake it with\n"
                  f"  python3 tools/docs/menucommands.py . and paste it between the markers", file=sys.stderr)
            return 1
        return 0
    sys.stdout.write(made)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
