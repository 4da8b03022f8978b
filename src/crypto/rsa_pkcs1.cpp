/*
 * Encrypts a short text under an RSA public key given as PEM, parsing the key by hand before
 * OpenSSL sees it. The text is split into lines, its Base64 body decoded to DER, and modulus and
 * exponent picked out, checked for strength and handed to OpenSSL for one PKCS#1 v1.5 block. The
 * parsed key is only a pair of views into the decoded DER, so that buffer must live until makeKey
 * has copied the numbers. Errors found along the way end in fail, which throws RsaEncryptError
 * with a specific message.
 */
#include "rsa_pkcs1.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ombrix::crypto {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view kSpkiBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kSpkiEnd = "-----END PUBLIC KEY-----";
constexpr std::string_view kPkcs1Begin = "-----BEGIN RSA PUBLIC KEY-----";
constexpr std::string_view kPkcs1End = "-----END RSA PUBLIC KEY-----";
constexpr std::size_t kMinModulusBits = 2048;

[[noreturn]] void fail(const std::string& what) {
    throw RsaEncryptError(what);
}

// ---- PEM ----

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // Takes CRLF as one line end; otherwise each pair would add an empty line and shift the
        // line numbers in error messages.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// CR and LF are absent because splitLines has already removed them.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Called once the first line has matched neither begin line exactly. Trimming here serves only to
// choose the message; it does not make the line acceptable.
[[noreturn]] void failFirstLine(std::string_view line) {
    const std::string expected =
        "expected \"" + std::string(kSpkiBegin) + "\" or \"" + std::string(kPkcs1Begin) + "\"";
    const std::string_view trimmed = trim(line);
    if (trimmed.empty()) fail("PEM format error: the first line is blank; " + expected);
    // Tested before the unsupported-label case, which would also match, so that a pasted private
    // key is named as such.
    if (trimmed.starts_with("-----BEGIN ") && trimmed.find("PRIVATE KEY") != std::string_view::npos)
        fail("PEM holds a private key, not a public key");
    if (trimmed == kSpkiBegin || trimmed == kPkcs1Begin)
        fail("PEM format error: the first line has white space around the begin line; " + expected);
    if (trimmed.starts_with("-----BEGIN "))
        fail("PEM format error: unsupported label in \"" + std::string(trimmed) + "\"; " +
             expected);
    fail("PEM format error: the first line is not a PEM begin line; " + expected);
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Expects the body already joined, without line breaks or white space. Positions in messages are
// 1-based and count within that joined text, not within the PEM.
std::vector<std::uint8_t> decodeBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0)
        fail("PEM key data is not valid Base64: its length is not a multiple of 4");
    std::size_t padding = 0;
    // Strips at most two "=" signs; one further forward reaches the loop and is rejected as an
    // unexpected character.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int v = base64Value(text[i]);
        if (v < 0)
            fail("PEM key data is not valid Base64: unexpected character at position " +
                 std::to_string(i + 1));
        // bits counts the low bits of acc not yet written out, at most 12 at this point. The mask
        // discards older bits that are already in out.
        acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    // Leftover bits must be zero, so that one byte string has one accepted encoding. "TQ==" gives
    // 19 << 6 | 16 = 1232, writes 1232 >> 4 = 77 and leaves four zero bits; "TR==" leaves a 1 and
    // fails.
    if (bits >= 6 || (acc & ((1u << bits) - 1)) != 0)
        fail("PEM key data is not valid Base64: bad final group");
    return out;
}

// ---- DER ----

struct Tlv {
    std::uint8_t tag;
    Bytes content;
};

// Reads one DER element from the front of in (definite, minimal lengths only).
Tlv readTlv(Bytes& in, std::string_view what) {
    const std::string where = " in " + std::string(what);
    if (in.size() < 2) fail("DER error: truncated" + where);
    const std::uint8_t tag = in[0];
    std::size_t length = in[1];
    std::size_t header = 2;
    // Long form: the low seven bits count the length bytes that follow. 82 01 22 means two bytes,
    // length 0x0122 = 290 and a header of 4.
    if (length & 0x80) {
        const std::size_t count = length & 0x7f;
        // A count of 0 is the indefinite form, which DER forbids. The size test guards the reads
        // of in[2] and beyond.
        if (count == 0 || count > 4 || in.size() < 2 + count) fail("DER error: bad length" + where);
        if (in[2] == 0) fail("DER error: non-minimal length" + where);
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = length << 8 | in[2 + i];
        // Lengths below 128 must use the short form, so 81 7f is refused.
        if (length < 0x80) fail("DER error: non-minimal length" + where);
        header += count;
    }
    // in.size() is at least header here, so the subtraction cannot wrap, whereas header + length
    // might on a 32-bit size_t.
    if (length > in.size() - header) fail("DER error: length runs past the end" + where);
    Tlv tlv{tag, in.subspan(header, length)};
    in = in.subspan(header + length);
    return tlv;
}

// Reads the next element, whatever it is, and throws unless it has the wanted tag. Returns the
// content without the header, ready to be parsed as a sequence of its own.
Bytes expect(Bytes& in, std::uint8_t tag, std::string_view what) {
    const Tlv tlv = readTlv(in, what);
    if (tlv.tag != tag) fail("DER error: unexpected element in " + std::string(what));
    return tlv.content;
}

// A positive INTEGER without its sign byte.
Bytes positiveInteger(Bytes& in, std::string_view what) {
    Bytes v = expect(in, 0x02, what);
    // DER integers are signed: a set top bit in the first byte means a negative number.
    if (v.empty() || (v[0] & 0x80))
        fail("DER error: " + std::string(what) + " is not a positive integer");
    // A leading zero is allowed only where it keeps the sign positive: 00 80 is 128, while 00 7f
    // should have been 7f.
    if (v.size() > 1 && v[0] == 0 && !(v[1] & 0x80))
        fail("DER error: non-minimal integer in " + std::string(what));
    while (v.size() > 1 && v[0] == 0)
        v = v.subspan(1);
    // From here the first byte is non-zero. requireStrongKey counts bits from it and the
    // encryption takes the size as the modulus length.
    if (v.size() == 1 && v[0] == 0) fail("DER error: " + std::string(what) + " is zero");
    return v;
}

// Big-endian magnitudes without leading zeros, viewing the decoded DER.
struct RsaPublic {
    Bytes n;
    Bytes e;
};

RsaPublic parseRsaPublicKey(Bytes der) {
    // der is a local copy of the span, so advancing it does not affect the caller; what remains
    // after the sequence is trailing data.
    Bytes seq = expect(der, 0x30, "RSAPublicKey");
    if (!der.empty()) fail("DER error: trailing bytes after RSAPublicKey");
    // RSAPrivateKey starts with a version number (0 or 1) where the modulus would be.
    if (seq.size() > 3 && seq[0] == 0x02 && seq[1] == 0x01 && seq[2] <= 1 && seq[3] == 0x02)
        fail("PEM holds an RSA private key, not a public key");
    RsaPublic key;
    key.n = positiveInteger(seq, "RSAPublicKey modulus");
    key.e = positiveInteger(seq, "RSAPublicKey exponent");
    if (!seq.empty()) fail("DER error: extra fields in RSAPublicKey");
    return key;
}

RsaPublic parseSubjectPublicKeyInfo(Bytes der) {
    Bytes seq = expect(der, 0x30, "SubjectPublicKeyInfo");
    if (!der.empty()) fail("DER error: trailing bytes after SubjectPublicKeyInfo");
    // PKCS#8 private keys begin with an INTEGER version where a public key has the
    // AlgorithmIdentifier sequence, so the first tag tells them apart.
    if (!seq.empty() && seq[0] == 0x02) fail("PEM holds a private key (PKCS#8), not a public key");
    Bytes algorithm = expect(seq, 0x30, "AlgorithmIdentifier");
    const Bytes oid = expect(algorithm, 0x06, "AlgorithmIdentifier");
    static constexpr std::uint8_t rsaEncryption[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                     0x0d, 0x01, 0x01, 0x01};
    // Compares the encoded identifier byte for byte; the four-iterator form also rejects a
    // different length.
    if (!std::equal(oid.begin(), oid.end(), std::begin(rsaEncryption), std::end(rsaEncryption)))
        fail("PEM public key is not an RSA key");
    // Parameters may be left out entirely or be a NULL (05 00). The second look at algorithm
    // catches anything after the NULL.
    if (!algorithm.empty()) {
        const Tlv params = readTlv(algorithm, "AlgorithmIdentifier");
        if (params.tag != 0x05 || !params.content.empty() || !algorithm.empty())
            fail("DER error: RSA algorithm parameters must be NULL");
    }
    Bytes bits = expect(seq, 0x03, "SubjectPublicKeyInfo key");
    if (!seq.empty()) fail("DER error: extra fields in SubjectPublicKeyInfo");
    // The first byte of a BIT STRING gives the number of unused bits at its end. It must be 0
    // because the rest is a whole-byte RSAPublicKey, parsed as in the PKCS#1 form.
    if (bits.empty() || bits[0] != 0) fail("DER error: bad bit string in SubjectPublicKeyInfo");
    return parseRsaPublicKey(bits.subspan(1));
}

// The key guards the operator's private keys: a modulus under 2048 bits can be factored, and
// an exponent of 1 leaves the "ciphertext" equal to the padded plaintext; an even exponent is
// no RSA key at all. Any other odd exponent from 3 up encrypts soundly under this padding.
void requireStrongKey(const RsaPublic& rsa) {
    // Counts significant bits, not bytes: 256 bytes starting with 0x80 give 255 * 8 + 8 = 2048 and
    // pass, starting with 0x7f they give 2047 and fail.
    const std::size_t bits =
        (rsa.n.size() - 1) * 8 + static_cast<std::size_t>(std::bit_width(rsa.n[0]));
    if (bits < kMinModulusBits)
        fail("RSA public key too weak: its modulus has " + std::to_string(bits) +
             " bits, at least " + std::to_string(kMinModulusBits) + " are required");
    const bool one = rsa.e.size() == 1 && rsa.e[0] == 1;
    const bool even = (rsa.e.back() & 1) == 0;
    if (one || even) {
        std::string exponent = std::to_string(rsa.e.size() * 8) + "-bit exponent";
        // Up to eight bytes fit the 64-bit value and are shown in decimal; for a longer exponent
        // the message gives only its size.
        if (rsa.e.size() <= 8) {
            std::uint64_t value = 0;
            for (const std::uint8_t byte : rsa.e)
                value = value << 8 | byte;
            exponent = "exponent " + std::to_string(value);
        }
        fail("RSA public key too weak: its " + exponent + " must be odd and at least 3");
    }
}

// ---- OpenSSL ----

[[noreturn]] void failOpenSsl(const std::string& what) {
    char buffer[256] = {};
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code) ERR_error_string_n(code, buffer, sizeof buffer);
    fail(what + (code ? std::string(": ") + buffer : std::string()));
}

// One deleter for the OpenSSL types used here; overload resolution on the pointer type picks the
// matching free function.
struct Free {
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
template <typename T> using Owned = std::unique_ptr<T, Free>;

// Copies modulus and exponent into an OpenSSL public key that no longer depends on the DER buffer.
Owned<EVP_PKEY> makeKey(const RsaPublic& rsa) {
    // The builder refers to these numbers until OSSL_PARAM_BLD_to_param has run, so they must stay
    // alive past that call.
    Owned<BIGNUM> n(BN_bin2bn(rsa.n.data(), static_cast<int>(rsa.n.size()), nullptr));
    Owned<BIGNUM> e(BN_bin2bn(rsa.e.data(), static_cast<int>(rsa.e.size()), nullptr));
    Owned<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        failOpenSsl("cannot build the RSA key");
    Owned<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        failOpenSsl("cannot build the RSA key");
    // Takes ownership of the key that EVP_PKEY_fromdata created in raw.
    return Owned<EVP_PKEY>(raw);
}

std::string base64(Bytes data) {
    // The extra byte is for the NUL that EVP_EncodeBlock writes. 256 bytes need 4 * 86 = 344
    // characters, so 345 are reserved and resize cuts the string back to 344.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                       static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

std::string rsaEncryptPkcs1v15ToBase64(std::string_view pem, std::string_view plaintext) {
    const std::vector<std::string_view> lines = splitLines(pem);
    bool pkcs1 = false;
    // An exact match, without trimming: white space around the begin line is refused, though the
    // later lines may have it.
    if (lines[0] == kPkcs1Begin)
        pkcs1 = true;
    else if (lines[0] != kSpkiBegin)
        failFirstLine(lines[0]);
    const std::string_view endLine = pkcs1 ? kPkcs1End : kSpkiEnd;

    std::string body;
    bool ended = false;
    // Stops at the end line, so text after it is not looked at. Blank lines add nothing to the
    // body.
    for (std::size_t i = 1; i < lines.size() && !ended; ++i) {
        const std::string_view line = trim(lines[i]);
        // Must come before the dash test, which the right end line would also match. The end line
        // has to belong to the begin line's form.
        if (line == endLine)
            ended = true;
        else if (line.starts_with("-----"))
            fail("PEM format error: line " + std::to_string(i + 1) + " is not \"" +
                 std::string(endLine) + "\"");
        else
            body.append(line);
    }
    if (!ended) fail("PEM format error: missing the end line \"" + std::string(endLine) + "\"");
    if (body.empty()) fail("PEM holds no key data");

    const std::vector<std::uint8_t> der = decodeBase64Strict(body);
    // rsa points into der, which therefore has to stay unchanged while rsa is in use.
    const RsaPublic rsa = pkcs1 ? parseRsaPublicKey(der) : parseSubjectPublicKeyInfo(der);
    requireStrongKey(rsa);

    const std::size_t k = rsa.n.size();
    // The padding takes three fixed bytes and at least eight random ones, so a 256-byte modulus
    // leaves room for 245. Adding on the left avoids an unsigned subtraction that could wrap.
    if (plaintext.size() + 11 > k)
        fail("plaintext of " + std::to_string(plaintext.size()) +
             " bytes is too long for one PKCS#1 v1.5 block of a " + std::to_string(k * 8) +
             "-bit key (at most k - 11 bytes)");

    // Drops errors left by earlier OpenSSL use on this thread, which failOpenSsl would otherwise
    // report as the cause.
    ERR_clear_error();
    const Owned<EVP_PKEY> key = makeKey(rsa);
    Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        failOpenSsl("cannot set up RSA encryption");
    const auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
    std::size_t outLength = 0;
    // With a null output buffer this only asks for the largest output size; the call below
    // encrypts and sets outLength to the bytes written.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLength, in, plaintext.size()) <= 0)
        failOpenSsl("RSA encryption failed");
    std::vector<std::uint8_t> cipher(outLength);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &outLength, in, plaintext.size()) <= 0)
        failOpenSsl("RSA encryption failed");
    cipher.resize(outLength);
    // An RSA ciphertext is as long as the modulus, leading zeros included.
    if (cipher.size() != k) fail("RSA encryption gave an unexpected length");
    return base64(cipher);
}

} // namespace ombrix::crypto
