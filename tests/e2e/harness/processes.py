"""The engine's processes below a program, and what they hold, from /proc."""

import os


def _stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            text = stat.read()
    except (FileNotFoundError, ProcessLookupError):
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    parent = int(text.rpartition(")")[2].split()[1])
    return name, parent


def web_processes(root):
    """Pids of the engine's web content processes below pid root."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            found = _stat(int(entry))
            if found:
                names[int(entry)], parents[int(entry)] = found
    def below(pid):
        while pid in parents and pid != root:
            pid = parents[pid]
        return pid == root
    return sorted(pid for pid, name in names.items()
                  if name.startswith("WebKitWebProces") and pid != root and below(pid))


def resident_mib(pid):
    """The resident memory of pid in MiB, or None once it has gone."""
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None
