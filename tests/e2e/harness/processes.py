"""The processes a run of the product started, and what they hold, from /proc."""

import os


def _stat(pid):
    """(name, parent pid) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            text = stat.read()
    except (FileNotFoundError, ProcessLookupError):
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    parent = int(text.rpartition(")")[2].split()[1])
    return name, parent


def descendants(root):
    """{pid: name} of every process below pid root (root itself left out)."""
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
    return {pid: name for pid, name in names.items() if pid != root and below(pid)}


def web_processes(root):
    """Pids of the engine's web content processes below pid root."""
    return sorted(pid for pid, name in descendants(root).items() if name.startswith("WebKitWebProces"))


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
