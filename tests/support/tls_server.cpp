#include "support/tls_server.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tarnholt::testing {

namespace {

struct KeyAndCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~KeyAndCertificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A day-long certificate for 127.0.0.1 signed by its own key.
void MakeSelfSigned(KeyAndCertificate& out) {
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    if (!out.key || !out.cert) throw std::runtime_error("cannot make a test certificate");
    X509* cert = out.cert;
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, out.key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    if (!san || !X509_add_ext(cert, san, -1))
        throw std::runtime_error("cannot name the test certificate");
    X509_EXTENSION_free(san);
    if (!X509_sign(cert, out.key, EVP_sha256()))
        throw std::runtime_error("cannot sign the test certificate");
}

std::unique_ptr<httplib::Server> NewTlsServer() {
    KeyAndCertificate made;
    MakeSelfSigned(made);
    // The server keeps its own references to both.
    auto server = std::make_unique<httplib::SSLServer>(made.cert, made.key);
    if (!server->is_valid()) throw std::runtime_error("cannot set up the test TLS server");
    return server;
}

}  // namespace

TlsServer::TlsServer() : SlowServer(NewTlsServer(), "https") {}

}  // namespace tarnholt::testing
