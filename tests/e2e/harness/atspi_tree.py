"""What a screen reader sees of one program, read from the accessibility bus.

Run by harness/accessibility.py as a child process with the display's
environment, so that the test process keeps to the standard library and
every test world reaches its own bus:

    python3 atspi_tree.py PID                        JSON list of the program's widgets
    python3 atspi_tree.py PID ROLE NAME ACTION       runs ACTION on the first showing one
                                                      ("focus": gives it the keyboard focus)

Only the program's own process is read: the web process's page tree hangs
below the web view and is left out.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# A program that hangs must fail the test, not hold it for D-Bus's 25 s.
CALL_TIMEOUT_MS = 5000


def application(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, pid, path, out):
    try:
        if node.get_process_id() != pid:
            return
        states = node.get_state_set().get_states()
        extents = None
        if "Component" in node.get_interfaces():
            box = node.get_extents(Atspi.CoordType.WINDOW)
            extents = [box.x, box.y, box.width, box.height]
        out.append({
            "path": path,
            "role": node.get_role_name(),
            "name": node.get_name() or "",
            "description": node.get_description() or "",
            "states": sorted(Atspi.StateType(s).value_nick for s in states),
            "extents": extents,
            "node": node,
        })
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                walk(child, pid, path + [index], out)
    except gi.repository.GLib.Error:
        # A widget that went away while it was read.
        return


def act(nodes, role, name, action_name):
    for entry in nodes:
        if entry["role"] == role and entry["name"] == name and "showing" in entry["states"]:
            node = entry["node"]
            if action_name == "focus":
                return {"done": True} if node.grab_focus() else {"error": f"{role} {name!r} took no focus"}
            actionable = "Action" in node.get_interfaces()
            names = [node.get_action_name(i) for i in range(node.get_n_actions())] if actionable else []
            if action_name not in names:
                return {"error": f"{role} {name!r} has the actions {names}, not {action_name!r}"}
            node.do_action(names.index(action_name))
            return {"done": True}
    return {"error": f"no showing {role} named {name!r}"}


def main():
    Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
    pid = int(sys.argv[1])
    app = application(pid)
    nodes = []
    if app is not None:
        walk(app, pid, [], nodes)
    if len(sys.argv) == 5:
        answer = act(nodes, *sys.argv[2:5])
    else:
        answer = [{k: v for k, v in entry.items() if k != "node"} for entry in nodes]
    json.dump(answer, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
