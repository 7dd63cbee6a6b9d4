"""What a directory holds, for tests that look at what the product wrote."""

import os


def listing(directory):
    """{name: bytes} of the files in `directory`."""
    found = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as file:
            found[name] = file.read()
    return found
