"""What a directory holds, for tests that look at what the product wrote."""

import os

from .testcase import scratch_dir


def listing(directory):
    """{name: bytes} of the files in `directory`."""
    found = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as file:
            found[name] = file.read()
    return found


def home_with_downloads(name, files):
    """A new home whose Downloads folder (set up as the XDG download
    directory) holds `files`, {name: bytes}, as the user's own; returns the
    home and the folder."""
    home = scratch_dir(f"home-{name}")
    downloads = os.path.join(home, "Downloads")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(downloads)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    for file_name, data in files.items():
        with open(os.path.join(downloads, file_name), "wb") as own:
            own.write(data)
    return home, downloads
