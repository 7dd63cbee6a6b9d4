"""The private world every end-to-end test runs in.

The test process re-executes itself inside new user, mount, network and PID
namespaces. In there it can bind-mount a CA bundle that trusts a throw-away
test CA over the system bundle, serve https origins on loopback, and run a
display, without any effect on the machine outside: the mounts are private,
the network holds only `lo`, and when the test process ends every process it
started ends with it (it is PID 1 of its namespace).
"""

import os
import resource
import subprocess
import sys
import tempfile

from .certificates import TestCA

# Set in the re-executed process to the mount namespace of the process that
# re-executed it, so that the inner one can prove it is somewhere else before
# it mounts anything.
_MARK = "VELMO_E2E_OUTER_MOUNT_NS"
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def _mount_namespace():
    return os.readlink("/proc/self/ns/mnt")


def reexec_inside_namespaces(argv):
    """Replace this process by the same command inside fresh namespaces.

    Returns only when already inside them."""
    if _MARK in os.environ:
        return
    env = dict(os.environ)
    env[_MARK] = _mount_namespace()
    command = [
        "unshare", "--map-root-user", "--mount", "--net",
        # PID 1 of the namespace is the test itself; when it dies, for
        # whatever reason, the kernel ends everything it started.
        "--pid", "--fork", "--kill-child", "--mount-proc",
        sys.executable, *(["-B"] if sys.flags.dont_write_bytecode else []),
        os.path.abspath(argv[0]), *argv[1:],
    ]
    try:
        os.execvpe("unshare", command, env)
    except OSError as error:
        sys.exit(f"e2e: cannot start unshare: {error}")


def _run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def _identity(path):
    try:
        status = os.stat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def _under(path, directory):
    path = os.path.realpath(path)
    return path == directory or path.startswith(directory + "/")


class Sandbox:
    """Loopback, a private /tmp, a test CA and the bundle that trusts it.

    Everything it makes lives on the private /tmp and goes with the
    namespace. keep_paths: paths the test needs that may lie under /tmp."""

    def __init__(self, keep_paths=()):
        outer = os.environ.get(_MARK)
        if outer is None or outer == _mount_namespace():
            raise RuntimeError("refusing to mount anything outside a private "
                               "mount namespace")
        # Aborting builds are part of the tests; their cores are not wanted.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        _run("ip", "link", "set", "lo", "up")
        self._hide_host_tmp(keep_paths)
        # The X server compiles keymaps into this fixed directory.
        if os.path.isdir("/var/lib/xkb"):
            _run("mount", "-t", "tmpfs", "tmpfs", "/var/lib/xkb")
        self.root = tempfile.mkdtemp(prefix="velmo-e2e-")
        # A working directory under the hidden /tmp still works, but not by
        # its name, which some programs go back to (lintian does).
        if _identity(os.getcwd()) != _identity("."):
            os.chdir(self.root)
        self._forget_host_session()
        self.ca = TestCA(os.path.join(self.root, "ca"))
        self.bundle = os.path.join(self.root, "ca-bundle.crt")
        with open(self.bundle, "wb") as out:
            with open(SYSTEM_BUNDLE, "rb") as system:
                out.write(system.read())
            with open(self.ca.certificate, "rb") as ca:
                out.write(b"\n" + ca.read())
        # GnuTLS reads this fixed path; the bind mount exists only in here.
        _run("mount", "--bind", self.bundle, SYSTEM_BUNDLE)

    def _forget_host_session(self):
        """Replace the inherited environment, so that no helper (the X
        server, the bus and whatever it activates, the X tools) writes into
        the real home or reaches the host's session bus by its path.
        (Mesa finds its shader cache through the password database, not
        $HOME; only XDG_CACHE_HOME moves it.)"""
        home = self.path("home")
        runtime = self.path("runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        kept = {k: v for k, v in os.environ.items()
                if k in (_MARK, "VELMO_E2E_ALLOW_MISSING", "TERM")}
        os.environ.clear()
        os.environ.update(kept, PATH="/usr/bin:/bin:/usr/sbin:/sbin", HOME=home,
                          XDG_CACHE_HOME=os.path.join(home, ".cache"),
                          XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8")

    @staticmethod
    def _hide_host_tmp(keep_paths):
        """Mount an empty tmpfs on /tmp, so that nothing the tests or the
        product write there (X sockets and locks, downloads, caches) reaches
        the host. Paths the test needs that lie under /tmp (a build tree,
        say) are bound back in from the hidden /tmp."""
        # Every kept path must still be the same file afterwards, wherever
        # it lies, or tests would fail later and far from the cause.
        identities = {path: _identity(path) for path in keep_paths}
        hidden = os.open("/tmp", os.O_PATH | os.O_DIRECTORY)
        try:
            _run("mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp")
            kept = []
            for path in sorted({os.path.realpath(p) for p in keep_paths}):
                if not _under(path, "/tmp") or any(_under(path, k) for k in kept):
                    continue
                source = f"/proc/{os.getpid()}/fd/{hidden}/{os.path.relpath(path, '/tmp')}"
                if os.path.isdir(source):
                    os.makedirs(path)
                else:
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    open(path, "w").close()
                _run("mount", "--no-canonicalize", "--rbind", source, path)
                kept.append(path)
        finally:
            os.close(hidden)
        for path, identity in identities.items():
            if _identity(path) != identity:
                raise RuntimeError(f"the sandbox hid {path}, which the tests need")

    def path(self, *parts):
        return os.path.join(self.root, *parts)
