"""Looking at and handling a program's top-level window the way a user and
the window manager do, with the X tools."""

import re
import subprocess
import time

class WindowError(AssertionError):
    pass


def wait_until(condition, timeout, interval=0.05):
    """condition()'s first truthy value, or None after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class X:
    def __init__(self, display):
        self._env = display.env

    def _run(self, *command, check=True):
        result = subprocess.run(command, env=self._env, capture_output=True)
        if check and result.returncode != 0:
            raise WindowError(f"{' '.join(command)} failed: "
                              f"{result.stderr.decode(errors='replace')}")
        return result.stdout.decode("utf-8", "replace")

    # ---- finding windows ------------------------------------------------

    def visible_windows(self, pid):
        """Mapped windows that carry pid in _NET_WM_PID. (Without
        --onlyvisible GTK's hidden leader window would be the first hit.)"""
        out = self._run("xdotool", "search", "--onlyvisible", "--pid", str(pid),
                        check=False)
        return [int(line) for line in out.split()]

    def wait_for_window(self, pid, timeout=30):
        windows = wait_until(lambda: self.visible_windows(pid), timeout)
        if not windows:
            raise WindowError(f"no visible window of pid {pid} after {timeout} s")
        return windows[0]

    def managed_windows(self, pid):
        """Client windows of pid that the window manager lists."""
        out = self._run("wmctrl", "-lp", check=False)
        found = []
        for line in out.splitlines():
            fields = line.split(None, 3)
            if len(fields) >= 3 and fields[2] == str(pid):
                found.append(int(fields[0], 16))
        return found

    # ---- properties -----------------------------------------------------

    def _property_values(self, window, name, format_):
        """The raw values of a property, or [] when it is not set."""
        out = self._run("xprop", "-id", str(window), "-notype", "-f", name,
                        format_, name)
        _, sep, values = out.partition("=")
        if not sep:
            return []
        return [v.strip() for v in values.split(",") if v.strip()]

    def title(self, window):
        """_NET_WM_NAME, decoded from its bytes as UTF-8 (xprop's own text
        output depends on the locale)."""
        values = self._property_values(window, "_NET_WM_NAME", "8c")
        return bytes(int(v) for v in values).decode("utf-8")

    def wm_class(self, window):
        """WM_CLASS as (instance, class); docks match it to a desktop
        entry's StartupWMClass."""
        out = self._run("xprop", "-id", str(window), "-notype", "WM_CLASS")
        _, sep, values = out.partition("=")
        return tuple(v.strip().strip('"') for v in values.split(",")) if sep else ()

    def states(self, window):
        out = self._run("xprop", "-id", str(window), "_NET_WM_STATE")
        _, _, values = out.partition("=")
        return {v.strip() for v in values.split(",") if v.strip()}

    def is_maximised(self, window):
        return {"_NET_WM_STATE_MAXIMIZED_VERT",
                "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.states(window)

    def minimum_size(self, window):
        """The program's minimum size from WM_NORMAL_HINTS, or None."""
        out = self._run("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        match = re.search(r"program specified minimum size: (\d+) by (\d+)", out)
        return match and (int(match.group(1)), int(match.group(2)))

    def inner_size(self, window):
        """Size of the client window itself, without the manager's frame."""
        out = self._run("xwininfo", "-id", str(window))
        size = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Width", "Height"):
                size[key] = int(value)
        return size["Width"], size["Height"]

    # ---- acting like a user ---------------------------------------------

    def unmaximise(self, window):
        self._run("wmctrl", "-i", "-r", hex(window), "-b",
                  "remove,maximized_vert,maximized_horz")

    def request_size(self, window, width, height):
        self._run("xdotool", "windowsize", str(window), str(width), str(height))

    def close(self, window):
        """Ask like the close button does: the manager sends WM_DELETE_WINDOW
        (xdotool windowclose would destroy the window instead)."""
        self._run("wmctrl", "-i", "-c", hex(window))

    def press(self, window, *keys):
        """Press keys ("ctrl+r", "F5", "Return") on the keyboard, one after
        the other, with the window active. They come through the X server
        like a real keyboard's (XTEST); events sent to a window directly are
        marked as sent, and GTK ignores those."""
        self._run("xdotool", "windowactivate", "--sync", str(window))
        self._run("xdotool", "key", "--clearmodifiers", "--delay", "60", *keys)

    def move_pointer(self, window, x, y):
        """Moves the pointer to (x, y) inside the window."""
        self._run("xdotool", "mousemove", "--window", str(window), str(x), str(y))

    def click(self, window, x, y):
        """Moves the pointer to (x, y) inside the window and clicks the
        first button there, as a mouse does (XTEST)."""
        self._run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def button_down(self, window, x, y):
        """Moves the pointer to (x, y) inside the window and holds the first
        button down there, until button_up()."""
        self._run("xdotool", "mousemove", "--window", str(window), str(x), str(y), "mousedown", "1")

    def button_up(self, window):
        self._run("xdotool", "mouseup", "1")

    def key_down(self, window, key):
        """Holds a key down, with the window active, until key_up(); the
        server repeats it meanwhile as it does a real keyboard's."""
        self._run("xdotool", "windowactivate", "--sync", str(window))
        self._run("xdotool", "keydown", key)

    def key_up(self, window, key):
        self._run("xdotool", "keyup", key)

    def type(self, window, text):
        """Type text on the keyboard into the active window."""
        self._run("xdotool", "windowactivate", "--sync", str(window))
        self._run("xdotool", "type", "--clearmodifiers", "--delay", "40", text)

    def set_keyboard_layouts(self, layouts, variants=""):
        """The display's keyboard layouts, e.g. "ir,us", and their variants
        (",dvorak"): the first is the one in use."""
        self._run("setxkbmap", "-layout", layouts, "-variant", variants)

    # ---- pixels ---------------------------------------------------------

    def screenshot(self, window):
        """(width, height, RGB bytes) of the window's content."""
        data = subprocess.run(["import", "-window", str(window), "-depth", "8",
                               "ppm:-"], env=self._env, capture_output=True,
                              check=True).stdout
        return _parse_ppm(data)


def _parse_ppm(data):
    fields, offset = [], 0
    while len(fields) < 4:
        while data[offset:offset + 1].isspace():
            offset += 1
        if data[offset:offset + 1] == b"#":
            offset = data.index(b"\n", offset) + 1
            continue
        end = offset
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[offset:end])
        offset = end
    magic, width, height, maximum = fields
    if magic != b"P6" or maximum != b"255":
        raise WindowError(f"unexpected screenshot format {fields}")
    width, height = int(width), int(height)
    pixels = data[offset + 1:offset + 1 + width * height * 3]
    return width, height, pixels


def uniform_colour(pixels):
    """The one colour of every pixel, or None when there are several."""
    first = pixels[:3]
    if len(first) == 3 and pixels == first * (len(pixels) // 3):
        return tuple(first)
    return None
