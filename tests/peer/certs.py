"""The test root CA, loaded from the files CMake made, roots of the peer's own that nobody trusts, and
the certificates they issue."""

import datetime
import ipaddress

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

# Wide enough for clock skew between the peer and the client on one machine.
VALIDITY = datetime.timedelta(days=2)
# Issued account certificates: far beyond the client's renewal threshold of ten days.
DEFAULT_ACCOUNT_DAYS = 365


class TestCa:
    def __init__(self, certificate, key):
        self.certificate = certificate
        self.key = key

    @classmethod
    def load(cls, cert_path, key_path):
        with open(cert_path, "rb") as cert_file:
            certificate = x509.load_pem_x509_certificate(cert_file.read())
        with open(key_path, "rb") as key_file:
            key = serialization.load_pem_private_key(key_file.read(), password=None)
        return cls(certificate, key)

    @classmethod
    def make_root(cls, subject):
        """A self-signed P-256 root of its own key, made in memory: the client trusts none of these,
        even one that copies the trusted root's name."""
        key = ec.generate_private_key(ec.SECP256R1())
        now = datetime.datetime.now(datetime.timezone.utc)
        certificate = (x509.CertificateBuilder()
                       .subject_name(subject)
                       .issuer_name(subject)
                       .public_key(key.public_key())
                       .serial_number(x509.random_serial_number())
                       .not_valid_before(now - VALIDITY / 2)
                       .not_valid_after(now + VALIDITY)
                       .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                       .add_extension(x509.KeyUsage(digital_signature=False, content_commitment=False,
                                                    key_encipherment=False, data_encipherment=False,
                                                    key_agreement=False, key_cert_sign=True, crl_sign=True,
                                                    encipher_only=False, decipher_only=False), critical=True)
                       .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
                       .sign(key, hashes.SHA256()))
        return cls(certificate, key)

    def certificate_pem(self):
        return self.certificate.public_bytes(serialization.Encoding.PEM)

    def _builder(self, subject, public_key, lifetime=VALIDITY):
        now = datetime.datetime.now(datetime.timezone.utc)
        return (x509.CertificateBuilder()
                .subject_name(subject)
                .issuer_name(self.certificate.subject)
                .public_key(public_key)
                .serial_number(x509.random_serial_number())
                .not_valid_before(now - VALIDITY / 2)
                .not_valid_after(now + lifetime)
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

    def issue_from_request(self, request_pem, common_name, days=DEFAULT_ACCOUNT_DAYS):
        """A certificate for a client's PEM signing request, as the service issues account
        certificates: the request's subject with its common name replaced (the serialNumber and the
        other entries kept in their order), the request's basic constraints and key usage, valid for
        that many days from now (at least 1). -> the certificate; ValueError for a request
        that does not parse or whose signature does not hold."""
        try:
            request = x509.load_pem_x509_csr(request_pem)
        except (ValueError, TypeError) as error:
            raise ValueError("signing request does not parse: %s" % error)
        if not request.is_signature_valid:
            raise ValueError("signing request's signature does not verify")
        entries = [x509.NameAttribute(NameOID.COMMON_NAME, common_name) if attribute.oid == NameOID.COMMON_NAME
                   else attribute for attribute in request.subject]
        if not any(attribute.oid == NameOID.COMMON_NAME for attribute in request.subject):
            entries.insert(0, x509.NameAttribute(NameOID.COMMON_NAME, common_name))
        builder = self._builder(x509.Name(entries), request.public_key(), datetime.timedelta(days=days))
        copied = set()
        for extension in request.extensions:
            if isinstance(extension.value, (x509.BasicConstraints, x509.KeyUsage)):
                builder = builder.add_extension(extension.value, critical=extension.critical)
                copied.add(type(extension.value))
        if x509.BasicConstraints not in copied:
            builder = builder.add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        return builder.sign(self.key, hashes.SHA256())
