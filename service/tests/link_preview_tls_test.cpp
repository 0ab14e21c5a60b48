#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linkpreview/link_preview_service.hpp"
#include "test_support.hpp"

namespace murvane::service::linkpreview {
namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// PEM text of one certificate and its private key; the certificate PEM also serves as the CA file
// that the fixture writes for the trusting settings.
struct Certificate {
  std::string certificate_pem;
  std::string key_pem;
};

// Runs a PEM writer into a memory BIO and copies the bytes out. The copy must happen before
// BIO_free, because BIO_get_mem_data only points into memory the BIO owns; the writer's return
// value is not checked.
std::string pem_of(const std::function<int(BIO*)>& write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return out;
}

// A self-signed certificate for `dns_name` (and no IP address), valid for an
// hour.
Certificate make_certificate(const std::string& dns_name) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  // Version value 2 means X.509 v3, the version that carries the extensions added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one hour ago to one hour ahead, so small clock differences do not make the
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(dns_name.c_str()), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-signed; together with CA:TRUE it can act as
  // its own trust anchor when loaded as a CA file.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Both the issuer and the subject in the extension context are this certificate, as required for
  // a self-signed one.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  const std::string san = "DNS:" + dns_name;
  for (const auto& [nid, value] : {std::pair<int, const char*>{NID_subject_alt_name, san.c_str()},
                                   {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signing comes after every field and extension is set; any change made after this would
  // invalidate the signature.
  X509_sign(cert, key, EVP_sha256());
  Certificate out{
      pem_of([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); }), pem_of([key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
      })};
  // Both PEM strings are already copied into `out`, so the OpenSSL objects can be freed here.
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// An HTTPS server on 127.0.0.1 answering every request with one page, and
// remembering the server names (SNI) that clients asked for.
class TlsPageServer {
 public:
  // Binding to port 0 lets the system choose a free port, which port() reads back. accept() queues
  // work before the thread calls io_.run(), so run() has pending work and does not return at once.
  TlsPageServer(const Certificate& certificate, std::string page)
      : tls_(ssl::context::tls_server),
        acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)),
        page_(std::move(page)) {
    tls_.use_certificate_chain(net::buffer(certificate.certificate_pem));
    tls_.use_private_key(net::buffer(certificate.key_pem), ssl::context::pem);
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  // Stopping the context ends run() on the server thread, and join waits for it; any unfinished
  // sessions are dropped along with their handlers.
  ~TlsPageServer() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // Returns a copy taken under the lock, because the server thread appends while a test reads.
  std::vector<std::string> server_names() const {
    const std::lock_guard lock(mutex_);
    return server_names_;
  }
  int pages_served() const {
    const std::lock_guard lock(mutex_);
    return pages_served_;
  }

 private:
  // Per-connection state. Every handler captures the shared_ptr, which keeps the stream, read
  // buffer and reply text alive until the last async operation on them completes.
  struct Session {
    Session(tcp::socket socket, ssl::context& tls) : stream(std::move(socket), tls) {}
    ssl::stream<tcp::socket> stream;
    beast::flat_buffer buffer;
    bhttp::request<bhttp::string_body> request;
    std::string out;
  };

  void accept() {
    // Each connection goes through handshake, SNI logging, one request read and one answer.
    // accept() re-arms right after the handshake starts, so connections overlap; an accept error,
    // such as after io_.stop(), ends the loop.
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto session = std::make_shared<Session>(std::move(socket), tls_);
      session->stream.async_handshake(
          ssl::stream_base::server, [this, session](boost::system::error_code handshake_ec) {
            // A failed handshake, for example one the client aborts over the certificate, logs no
            // server name and serves no page. The refusal test relies on this through
            // pages_served() == 0.
            if (handshake_ec) return;
            const char* sni =
                SSL_get_servername(session->stream.native_handle(), TLSEXT_NAMETYPE_host_name);
            {
              const std::lock_guard lock(mutex_);
              // An empty string stands for a handshake that carried no SNI.
              server_names_.emplace_back(sni ? sni : "");
            }
            bhttp::async_read(session->stream, session->buffer, session->request,
                              [this, session](boost::system::error_code read_ec, std::size_t) {
                                if (!read_ec) answer(session);
                              });
          });
      accept();
    });
  }

  // The count rises before the write starts, so it counts answered requests rather than completed
  // writes.
  void answer(const std::shared_ptr<Session>& session) {
    {
      const std::lock_guard lock(mutex_);
      ++pages_served_;
    }
    // The reply is kept in the session because async_write needs its buffer to stay valid until
    // the write finishes. Content-Length comes from page_.size(); for "<title>Secure page</title>"
    // that is 26.
    session->out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
    net::async_write(session->stream, net::buffer(session->out),
                     [session](boost::system::error_code, std::size_t) {});
  }

  // Declaration order matters: io_ and tls_ must exist before acceptor_ and sessions use them, and
  // members are built in this order.
  net::io_context io_;
  ssl::context tls_;
  tcp::acceptor acceptor_;
  std::string page_;
  std::thread thread_;
  // Mutable so the const getters can lock it. It guards server_names_ and pages_served_, which the
  // server thread writes.
  mutable std::mutex mutex_;
  std::vector<std::string> server_names_;
  int pages_served_ = 0;
};

class LinkPreviewTlsTest : public ::testing::Test {
 protected:
  // certificate_ is declared before server_, so it is built first and can be handed to the server;
  // temp_ comes first of all, so its directory exists when ca.pem is written.
  LinkPreviewTlsTest()
      : certificate_(make_certificate("preview.test")),
        server_(certificate_, "<title>Secure page</title>") {
    testing::write_file(temp_.path() / "ca.pem", certificate_.certificate_pem);
  }

  // Every name leads to the local server, which the settings allow.
  LinkPreviewSettings settings(bool trust_local_certificate) const {
    LinkPreviewSettings result;
    result.allowed_ranges = {*parse_address_range("127.0.0.1/32")};
    result.limits.total_timeout = 3s;
    result.cache_entries = 0;
    if (trust_local_certificate) result.extra_ca_file = (temp_.path() / "ca.pem").string();
    return result;
  }
  static std::vector<net::ip::address> local(const std::string&) {
    return {net::ip::make_address("127.0.0.1")};
  }
  std::string address(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(server_.port()) + "/";
  }

  testing::TempDir temp_;
  Certificate certificate_;
  TlsPageServer server_;
};

TEST_F(LinkPreviewTlsTest, VerifiesCertificateAndSendsServerName) {
  LinkPreviewResolver resolver(settings(true), local);
  const auto preview = resolver.resolve(address("preview.test"));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->title, "Secure page");
  // Exactly one logged name shows that a single TLS connection was made and that it carried the
  // URL's host as SNI.
  EXPECT_EQ(server_.server_names(), std::vector<std::string>{"preview.test"});
}

// One certificate, four refusals. Without the extra CA file the chain is not trusted; with it, the
// host names and the bare IP fail to match the single DNS SAN.
TEST_F(LinkPreviewTlsTest, RefusesUntrustedOrMismatchedCertificates) {
  // Not in the system store.
  LinkPreviewResolver untrusted(settings(false), local);
  EXPECT_FALSE(untrusted.resolve(address("preview.test")));
  // Trusted, but issued for another name or for no IP address.
  LinkPreviewResolver trusted(settings(true), local);
  EXPECT_FALSE(trusted.resolve(address("other.test")));
  EXPECT_FALSE(trusted.resolve(address("sub.preview.test")));
  EXPECT_FALSE(trusted.resolve(address("127.0.0.1")));
  // Zero pages served shows that every refusal stopped the connection before any HTTP request was
  // answered.
  EXPECT_EQ(server_.pages_served(), 0);
}

}  // namespace
}  // namespace murvane::service::linkpreview
