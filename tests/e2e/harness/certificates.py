"""A throw-away certificate authority and one server certificate it signed."""

import os
import subprocess

# Every name a test page is served under. The wildcard covers one label only,
# so the two-label sub-domain needs its own entry.
SERVER_NAMES = (
    "app.velmo.example",
    "velmo.example",
    "*.velmo.example",
    "a.b.velmo.example",
    "evil.test",
    "app.velmo.example.evil.test",
    "evilvelmo.example",
    "localhost",
)
SERVER_ADDRESSES = ("127.0.0.1",)


def _openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args)} failed:\n{result.stderr}")


class TestCA:
    def __init__(self, directory):
        os.makedirs(directory, mode=0o700)
        self.directory = directory
        self.certificate = os.path.join(directory, "ca.pem")
        self.server_certificate = os.path.join(directory, "server.pem")
        self.server_key = os.path.join(directory, "server.key")
        self._make_ca()
        self._make_server_certificate()

    def _make_ca(self):
        _openssl("req", "-x509", "-newkey", "ec",
                 "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                 "-subj", "/CN=Velmo end-to-end test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                 cwd=self.directory)

    def _make_server_certificate(self):
        names = [f"DNS:{n}" for n in SERVER_NAMES]
        names += [f"IP:{a}" for a in SERVER_ADDRESSES]
        with open(os.path.join(self.directory, "server.ext"), "w") as ext:
            ext.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature\n"
                      "extendedKeyUsage=serverAuth\n"
                      f"subjectAltName={','.join(names)}\n")
        _openssl("req", "-newkey", "ec",
                 "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-keyout", "server.key", "-out", "server.csr",
                 "-subj", f"/CN={SERVER_NAMES[0]}", cwd=self.directory)
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem",
                 "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
                 "-extfile", "server.ext", "-out", "server.pem",
                 cwd=self.directory)
