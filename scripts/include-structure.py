#!/usr/bin/env python3
"""The include structure of src/.

Prints, for each room of src/ (a folder holding sources), the rooms its files
include. Fails when a file of a room of src/shell/ includes from a room on its
own floor or above: the floors are VELMO_SHELL_FLOORS in cmake/Layers.cmake,
from the ground up. A folder of src/shell/ that no floor names fails too, so
that a new room is given its place.

With --headers FILE, prints instead the project headers that FILE compiles
against, as the compiler finds them (the build's compile_commands.json).
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".cpp", ".c"}


def shell_floors(layers_cmake):
    """{room: floor number} from the set(VELMO_SHELL_FLOORS ...) call: each
    room as named below src/shell/, "." for src/shell/ itself."""
    # Comments out first: theirs may hold a ")".
    text = re.sub(r"#[^\n]*", "", layers_cmake.read_text(encoding="utf-8"))
    found = re.search(r"set\(VELMO_SHELL_FLOORS\b([^)]*)\)", text)
    if not found:
        sys.exit(f"{layers_cmake}: no set(VELMO_SHELL_FLOORS ...)")
    body = found.group(1)
    floors = {}
    for number, floor in enumerate(re.findall(r'"([^"]*)"', body)):
        for room in floor.split():
            if room in floors:
                sys.exit(f"{layers_cmake}: room {room} is on two floors")
            floors[room] = number
    return floors


def room_of(path):
    """The room of a path below src/: its folder ("shell/calls", "url/pattern")."""
    return str(Path(path).parent)


def shell_room(room):
    """The name a floor gives a room of src/shell/ ("calls", "." for src/shell/
    itself); None for a room outside it."""
    if room == "shell":
        return "."
    if room.startswith("shell/"):
        return room[len("shell/"):]
    return None


def sources(src):
    for path in sorted(src.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path.relative_to(src)


def check(root):
    src = root / "src"
    floors = shell_floors(root / "cmake" / "Layers.cmake")

    def floor_of(room):
        if shell_room(room) not in floors:
            sys.exit(f"src/{room}/ is on no floor of VELMO_SHELL_FLOORS (cmake/Layers.cmake)")
        return floors[shell_room(room)]

    rooms = {}
    upward = []
    for relative in sources(src):
        room = room_of(relative)
        rooms.setdefault(room, set())
        if shell_room(room) is not None:
            floor_of(room)
        text = (src / relative).read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            target = room_of(match.group(1))
            if target == "." or not (src / target).is_dir() or target == room:
                continue  # beside the file, one of the build's own, or the room's own
            rooms[room].add(target)
            if shell_room(room) is None or shell_room(target) is None:
                continue
            if floor_of(target) >= floor_of(room):
                line = text.count("\n", 0, match.start()) + 1
                upward.append(f"src/{relative}:{line}: {room} (floor {floor_of(room)}) includes "
                              f"{match.group(1)} (floor {floor_of(target)})")

    width = max(len(room) for room in rooms)
    for room in sorted(rooms):
        print(f"{room:<{width}}  {' '.join(sorted(rooms[room])) or '-'}")
    if upward:
        print("\nincludes from a floor to its own or a higher one:", file=sys.stderr)
        for line in upward:
            print(f"  {line}", file=sys.stderr)
        return 1
    return 0


def headers_of(root, build, source):
    """The project headers that `source` compiles against."""
    wanted = (root / source).resolve()
    commands = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    entry = next((e for e in commands if Path(e["directory"], e["file"]).resolve() == wanted), None)
    if entry is None:
        sys.exit(f"{source} is not compiled in {build}")
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    argv = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD"):
            argv.append(word)
    made = subprocess.run(argv + ["-MM"], cwd=entry["directory"], capture_output=True, text=True, check=True)
    dependencies = made.stdout.replace("\\\n", " ").split()[1:]
    src = (root / "src").resolve()
    found = set()
    for dependency in dependencies:
        path = Path(os.path.realpath(Path(entry["directory"], dependency)))
        if path != wanted and path.is_relative_to(src):
            found.add(path.relative_to(root.resolve()))
    for path in sorted(found):
        print(path)
    print(f"{len(found)} project headers", file=sys.stderr)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="the source tree (default: this script's)")
    parser.add_argument("--headers", metavar="FILE", help="a source file, relative to the source tree")
    parser.add_argument("--build-dir", type=Path, help="the build tree, for --headers (default: ROOT/build)")
    args = parser.parse_args()
    if args.headers:
        return headers_of(args.root, args.build_dir or args.root / "build", args.headers)
    return check(args.root)


if __name__ == "__main__":
    sys.exit(main())
