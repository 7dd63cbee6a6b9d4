"""Serving host names that the run's server certificate does not carry.

A test class that needs one more name (a look-alike host, say) gets a
network of its own whose TLS server shows a certificate for every usual name
and the extra ones, signed by the same test CA, so the product trusts it
like the others.
"""

import os
import subprocess

from . import testcase
from .certificates import SERVER_ADDRESSES, SERVER_NAMES
from .servers import Network


class _Certificate:
    """A server certificate and key, in the shape Network expects of a CA."""

    def __init__(self, ca, directory, names):
        os.makedirs(directory, mode=0o700)
        self.server_certificate = os.path.join(directory, "server.pem")
        self.server_key = os.path.join(directory, "server.key")
        alt_names = [f"DNS:{n}" for n in (*SERVER_NAMES, *names)]
        alt_names += [f"IP:{a}" for a in SERVER_ADDRESSES]
        extensions = os.path.join(directory, "server.ext")
        with open(extensions, "w") as ext:
            ext.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature\n"
                      "extendedKeyUsage=serverAuth\n"
                      f"subjectAltName={','.join(alt_names)}\n")
        request = os.path.join(directory, "server.csr")
        self._openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", self.server_key, "-out", request,
                      "-subj", f"/CN={SERVER_NAMES[0]}")
        self._openssl("x509", "-req", "-in", request, "-CA", ca.certificate,
                      "-CAkey", os.path.join(ca.directory, "ca.key"),
                      "-CAserial", os.path.join(directory, "ca.srl"), "-CAcreateserial",
                      "-days", "2", "-extfile", extensions, "-out", self.server_certificate)

    @staticmethod
    def _openssl(*args):
        result = subprocess.run(["openssl", *args], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"openssl {' '.join(args)} failed:\n{result.stderr}")


def serve_more_names(test_class, names):
    """Give test_class's world a network whose certificate also names
    `names`. Call from setUpClass, after the base class set the world up."""
    world = test_class.world
    sandbox = testcase._session.sandbox
    certificate = _Certificate(sandbox.ca, os.path.join(world.dir, "more-names"), names)
    network = Network(certificate, world.network.sites)
    world.network.close()
    world.network = network
    test_class.network = network
