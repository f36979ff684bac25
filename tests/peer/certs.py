"""The test root CA, loaded from the files CMake made, and the certificates it issues."""

import datetime
import ipaddress

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# Wide enough for clock skew between the peer and the client on one machine.
VALIDITY = datetime.timedelta(days=2)


class TestCa:
    def __init__(self, cert_path, key_path):
        with open(cert_path, "rb") as cert_file:
            self.certificate = x509.load_pem_x509_certificate(cert_file.read())
        with open(key_path, "rb") as key_file:
            self.key = serialization.load_pem_private_key(key_file.read(), password=None)

    def _builder(self, subject, public_key):
        now = datetime.datetime.now(datetime.timezone.utc)
        return (x509.CertificateBuilder()
                .subject_name(subject)
                .issuer_name(self.certificate.subject)
                .public_key(public_key)
                .serial_number(x509.random_serial_number())
                .not_valid_before(now - VALIDITY / 2)
                .not_valid_after(now + VALIDITY)
                .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(self.certificate.public_key()),
                               critical=False)
                .add_extension(x509.SubjectKeyIdentifier.from_public_key(public_key), critical=False))

    def issue_server_certificate(self, ip_text):
        """-> (certificate PEM, private key PEM): a P-256 key and a certificate naming the address
        as common name and as IP alternative name, which Qt 5.15 both matches."""
        key = ec.generate_private_key(ec.SECP256R1())
        subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, ip_text)])
        certificate = (self._builder(subject, key.public_key())
                       .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                       .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address(ip_text))]),
                                      critical=False)
                       .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
                       .sign(self.key, hashes.SHA256()))
        key_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption())
        return certificate.public_bytes(serialization.Encoding.PEM), key_pem
