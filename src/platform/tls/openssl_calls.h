// The OpenSSL functions the TLS layer calls, loaded from the system's
// libssl when the first protected connection starts. Loading OpenSSL is a
// good part of a start-up; most runs (a cron job's FTP downloads) never
// open a protected connection and so never load it.
#pragma once

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstddef>

// The one list of functions, expanded with a different X in two places: OpenSslCalls turns each
// name into a pointer, and FindCalls looks the same name up with dlsym. A function added here is
// therefore declared and loaded together, and one the library lacks makes the whole load fail with
// its name. The order matters only for which missing name is found first. Every line but the last
// needs its closing backslash, or the list ends early.
#define TVL_OPENSSL_CALLS(X)                                                                       \
  X(BIO_clear_flags)                                                                               \
  X(BIO_ctrl)                                                                                      \
  X(BIO_free)                                                                                      \
  X(BIO_get_data)                                                                                  \
  X(BIO_get_new_index)                                                                             \
  X(BIO_meth_new)                                                                                  \
  X(BIO_meth_set_create)                                                                           \
  X(BIO_meth_set_ctrl)                                                                             \
  X(BIO_meth_set_read)                                                                             \
  X(BIO_meth_set_write)                                                                            \
  X(BIO_new)                                                                                       \
  X(BIO_new_file)                                                                                  \
  X(BIO_set_data)                                                                                  \
  X(BIO_set_flags)                                                                                 \
  X(BIO_set_init)                                                                                  \
  X(ERR_clear_error)                                                                               \
  X(ERR_peek_last_error)                                                                           \
  X(ERR_reason_error_string)                                                                       \
  X(PEM_read_bio_X509)                                                                             \
  X(SSL_CIPHER_get_name)                                                                           \
  X(SSL_CTX_ctrl)                                                                                  \
  X(SSL_CTX_free)                                                                                  \
  X(SSL_CTX_get0_param)                                                                           \
  X(SSL_CTX_get_cert_store)                                                                        \
  X(SSL_CTX_new)                                                                                   \
  X(SSL_CTX_set_default_verify_paths)                                                              \
  X(SSL_SESSION_free)                                                                              \
  X(SSL_SESSION_is_resumable)                                                                      \
  X(SSL_ctrl)                                                                                      \
  X(SSL_do_handshake)                                                                              \
  X(SSL_free)                                                                                      \
  X(SSL_get0_param)                                                                                \
  X(SSL_get1_session)                                                                              \
  X(SSL_get_current_cipher)                                                                        \
  X(SSL_get_error)                                                                                 \
  X(SSL_get_verify_result)                                                                         \
  X(SSL_get_version)                                                                               \
  X(SSL_has_pending)                                                                               \
  X(SSL_new)                                                                                       \
  X(SSL_peek)                                                                                      \
  X(SSL_read)                                                                                      \
  X(SSL_read_ex)                                                                                   \
  X(SSL_session_reused)                                                                            \
  X(SSL_set1_host)                                                                                 \
  X(SSL_set_bio)                                                                                   \
  X(SSL_set_connect_state)                                                                         \
  X(SSL_set_session)                                                                               \
  X(SSL_set_verify)                                                                                \
  X(SSL_shutdown)                                                                                  \
  X(SSL_write)                                                                                     \
  X(TLS_client_method)                                                                             \
  X(X509_STORE_add_cert)                                                                           \
  X(X509_STORE_set_flags)                                                                          \
  X(X509_VERIFY_PARAM_set1_host)                                                                  \
  X(X509_VERIFY_PARAM_set1_ip_asc)                                                                 \
  X(X509_free)                                                                                     \
  X(X509_verify_cert_error_string)                                                                 \
  X(d2i_X509_bio)

// One pointer for each listed function, named like the function, so that Ssl().SSL_read(...) reads
// as a direct call. FindCalls fills the shared table one pointer at a time, so a search that stops
// at a missing name has already set the ones before it; assigning a fresh OpenSslCalls puts all of
// them back to null. In tls.cpp, TlsStart loads the table before it makes a session, and the calls
// that look a session up first reach the pointers only once one exists.
struct OpenSslCalls {
// The type comes from OpenSSL's own declaration, so the compiler checks arguments and results as
// in a direct call: SSL_free becomes a void (*)(SSL *) that starts as null. decltype does not
// evaluate its operand, so naming the function here does not make the program link against libssl.
// The leading :: picks the global function; without it the name would be looked up in the struct,
// where the member being declared has the same name.
#define TVL_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
  // Expands to one member declaration for each name, so the helper macro must be defined before
  // this point and can go right after it. The list macro itself has to stay defined, as FindCalls
  // expands it again with its own helper. Names that OpenSSL offers only as macros have no symbol
  // to find and cannot be listed: their work goes through the control functions, as when tls.cpp
  // sets the lowest protocol version with SSL_CTX_ctrl and rewinds a certificate file with
  // BIO_ctrl.
  TVL_OPENSSL_CALLS(TVL_OPENSSL_POINTER)
#undef TVL_OPENSSL_POINTER
};

// Loads the library on the first call. False, with the reason in reason,
// when it or one of its functions is missing; the calls must not be used
// then.
bool LoadOpenSsl(char *reason, size_t size);
// The loaded calls: only after LoadOpenSsl has succeeded.
const OpenSslCalls &Ssl();
