#include "crypto/rsa_pkcs1.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>

using namespace ombrix::crypto;

namespace {

const std::string kWif = "cN5GQhDqiiGnCK4kAte1RHX7JKRAXSBuKTMNECzS9FzqfdADTFYN";

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

std::string encode(EVP_PKEY* key, int selection, const char* structure) {
    OSSL_ENCODER_CTX* ctx =
        OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", structure, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    EXPECT_TRUE(ctx && OSSL_ENCODER_to_bio(ctx, bio) == 1);
    OSSL_ENCODER_CTX_free(ctx);
    return bioText(bio);
}

struct TestKey {
    Pkey key;
    std::string spki;         // -----BEGIN PUBLIC KEY-----
    std::string pkcs1;        // -----BEGIN RSA PUBLIC KEY-----
    std::string pkcs8Private; // -----BEGIN PRIVATE KEY-----
    std::string pkcs1Private; // -----BEGIN RSA PRIVATE KEY-----
};

// An RSA key of that size and public exponent, made once per run.
const TestKey& testKey(unsigned bits, std::uint32_t exponent = 65537) {
    static std::map<std::pair<unsigned, std::uint32_t>, TestKey> keys;
    auto it = keys.find({bits, exponent});
    if (it != keys.end()) return it->second;
    TestKey k;
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        BIGNUM* e = BN_new();
        EVP_PKEY* raw = nullptr;
        EXPECT_TRUE(ctx && e && BN_set_word(e, exponent) && EVP_PKEY_keygen_init(ctx) > 0 &&
                    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, int(bits)) > 0 &&
                    EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) > 0 &&
                    EVP_PKEY_keygen(ctx, &raw) > 0);
        BN_free(e);
        EVP_PKEY_CTX_free(ctx);
        k.key.reset(raw);
    }
    EXPECT_TRUE(k.key);
    k.spki = encode(k.key.get(), EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo");
    k.pkcs1 = encode(k.key.get(), EVP_PKEY_PUBLIC_KEY, "type-specific");
    k.pkcs8Private = encode(k.key.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    k.pkcs1Private = encode(k.key.get(), EVP_PKEY_KEYPAIR, "type-specific");
    return keys.emplace(std::make_pair(bits, exponent), std::move(k)).first->second;
}

std::vector<std::uint8_t> base64Decode(const std::string& text) {
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    EXPECT_GE(n, 0);
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

std::string base64Encode(const std::vector<std::uint8_t>& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()))));
    return out;
}

std::string decrypt(EVP_PKEY* key, const std::vector<std::uint8_t>& cipher) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    std::string out(static_cast<std::size_t>(EVP_PKEY_get_size(key)), '\0');
    std::size_t n = out.size();
    const bool ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
                    EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                                     cipher.data(), cipher.size()) > 0;
    EVP_PKEY_CTX_free(ctx);
    EXPECT_TRUE(ok);
    out.resize(ok ? n : 0);
    return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

// The Base64 body lines of a PEM text, joined.
std::string pemBody(const std::string& pem) {
    std::string body;
    std::size_t start = pem.find('\n') + 1;
    while (true) {
        const std::size_t end = pem.find('\n', start);
        const std::string line = pem.substr(start, end - start);
        if (line.starts_with("-----")) return body;
        body += line;
        start = end + 1;
    }
}

std::string wrapPem(const std::string& label, const std::string& body) {
    return "-----BEGIN " + label + "-----\n" + body + "\n-----END " + label + "-----\n";
}

std::vector<std::uint8_t> derElement(std::uint8_t tag, const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> out{tag};
    std::vector<std::uint8_t> length;
    for (std::size_t n = content.size(); n > 0; n >>= 8)
        length.insert(length.begin(), static_cast<std::uint8_t>(n));
    if (content.size() < 0x80)
        out.push_back(static_cast<std::uint8_t>(content.size()));
    else {
        out.push_back(static_cast<std::uint8_t>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// A PKCS#1 public key of a key's modulus with another exponent.
std::string withExponent(EVP_PKEY* key, std::uint32_t e) {
    BIGNUM* n = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, "n", &n), 1);
    std::vector<std::uint8_t> modulus(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, modulus.data());
    BN_free(n);
    if (modulus.front() & 0x80) modulus.insert(modulus.begin(), 0); // a positive INTEGER
    std::vector<std::uint8_t> exponent;
    for (std::uint32_t v = e; v > 0; v >>= 8)
        exponent.insert(exponent.begin(), static_cast<std::uint8_t>(v));
    if (exponent.front() & 0x80) exponent.insert(exponent.begin(), 0);
    std::vector<std::uint8_t> fields = derElement(0x02, modulus);
    const std::vector<std::uint8_t> e2 = derElement(0x02, exponent);
    fields.insert(fields.end(), e2.begin(), e2.end());
    return wrapPem("RSA PUBLIC KEY", base64Encode(derElement(0x30, fields)));
}

std::string errorOf(const std::string& pem, const std::string& plaintext = kWif) {
    try {
        const std::string out = rsaEncryptPkcs1v15ToBase64(pem, plaintext);
        return "no error, got " + std::to_string(out.size()) + " characters";
    } catch (const RsaEncryptError& e) {
        return e.what();
    }
}

} // namespace

TEST(RsaPkcs1, EncryptsUnderEveryKeySizeInBothPemForms) {
    for (unsigned bits : {2048u, 3072u, 4096u}) {
        const TestKey& k = testKey(bits);
        const std::size_t modulusBytes = bits / 8;
        for (const std::string* pem : {&k.spki, &k.pkcs1}) {
            SCOPED_TRACE(std::to_string(bits) + " " + pem->substr(0, pem->find('\n')));
            const std::string out = rsaEncryptPkcs1v15ToBase64(*pem, kWif);
            EXPECT_EQ(out.size(), 4 * ((modulusBytes + 2) / 3));
            EXPECT_EQ(out.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789+/="),
                      std::string::npos);
            const auto cipher = base64Decode(out);
            EXPECT_EQ(cipher.size(), modulusBytes);
            EXPECT_EQ(decrypt(k.key.get(), cipher), kWif);
        }
    }
    EXPECT_EQ(rsaEncryptPkcs1v15ToBase64(testKey(2048).spki, kWif).size(), 344u);
}

TEST(RsaPkcs1, TwoEncryptionsDifferAndBothDecrypt) {
    const TestKey& k = testKey(2048);
    const std::string a = rsaEncryptPkcs1v15ToBase64(k.spki, kWif);
    const std::string b = rsaEncryptPkcs1v15ToBase64(k.spki, kWif);
    EXPECT_NE(a, b);
    EXPECT_EQ(decrypt(k.key.get(), base64Decode(a)), kWif);
    EXPECT_EQ(decrypt(k.key.get(), base64Decode(b)), kWif);
}

TEST(RsaPkcs1, PlaintextLimitIsOneBlock) {
    const TestKey& k = testKey(2048);
    const std::string fits(256 - 11, 'x');
    EXPECT_EQ(decrypt(k.key.get(), base64Decode(rsaEncryptPkcs1v15ToBase64(k.pkcs1, fits))), fits);
    EXPECT_EQ(decrypt(k.key.get(), base64Decode(rsaEncryptPkcs1v15ToBase64(k.pkcs1, ""))), "");
    // UTF-8 bytes count, not characters: 123 two-byte characters are 246 bytes.
    std::string wide;
    for (int i = 0; i < 123; ++i)
        wide += "\xc3\xa9";
    EXPECT_NE(errorOf(k.pkcs1, wide).find("too long"), std::string::npos);
}

TEST(RsaPkcs1, AcceptsLineEndingAndWhiteSpaceVariants) {
    const TestKey& k = testKey(2048);
    const std::string body = pemBody(k.spki);
    const std::string variants[] = {
        replaceAll(k.spki, "\n", "\r\n"),
        replaceAll(k.spki, "\n", "\r"),
        k.spki.substr(0, k.spki.find('\n') + 1) +
            replaceAll(k.spki.substr(k.spki.find('\n') + 1), "\n", "  \t\n"), // blanks after lines
        wrapPem("PUBLIC KEY", body),                                          // body on one line
        k.spki.substr(0, k.spki.size() - 1),                                  // no final newline
        k.spki + "trailing text after the end line\n",
        replaceAll(k.pkcs1, "\n", "\r\n"),
    };
    for (const auto& pem : variants) {
        SCOPED_TRACE(pem);
        EXPECT_EQ(decrypt(k.key.get(), base64Decode(rsaEncryptPkcs1v15ToBase64(pem, kWif))), kWif);
    }
}

TEST(RsaPkcs1, MalformedPemIsRejectedWithAReason) {
    const TestKey& k = testKey(2048);
    const std::string body = pemBody(k.spki);
    const std::string pkcs8Body = pemBody(k.pkcs8Private);
    const std::string pkcs1PrivateBody = pemBody(k.pkcs1Private);

    Pkey ec(EVP_EC_gen("P-256"));
    ASSERT_TRUE(ec);
    const std::string ecPem = encode(ec.get(), EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo");

    std::vector<std::uint8_t> der = base64Decode(body);
    const std::vector<std::uint8_t> truncatedDer(der.begin(), der.end() - 10);
    std::vector<std::uint8_t> trailingDer = der;
    trailingDer.push_back(0);

    std::string badChar = body;
    badChar[10] = '!';

    struct Case {
        const char* name;
        std::string pem;
        std::string plaintext;
        const char* reason;
    };
    const Case cases[] = {
        {"empty text", "", kWif, "blank"},
        {"blank first line", "\n" + k.spki, kWif, "blank"},
        {"indented first line", " " + k.spki, kWif, "white space"},
        {"first line with trailing space", replaceAll(k.spki, "KEY-----\n", "KEY----- \n"), kWif,
         "white space"},
        {"not PEM at all", "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA", kWif,
         "not a PEM begin line"},
        {"other label", replaceAll(k.spki, "PUBLIC KEY", "CERTIFICATE"), kWif, "unsupported label"},
        {"PKCS#8 private key", k.pkcs8Private, kWif, "private key"},
        {"PKCS#1 private key", k.pkcs1Private, kWif, "private key"},
        {"private key under a public label", wrapPem("PUBLIC KEY", pkcs8Body), kWif, "private key"},
        {"RSA private key under a public label", wrapPem("RSA PUBLIC KEY", pkcs1PrivateBody), kWif,
         "private key"},
        {"bad Base64 character", wrapPem("PUBLIC KEY", badChar), kWif, "Base64"},
        {"Base64 of a wrong length", wrapPem("PUBLIC KEY", body.substr(1)), kWif, "Base64"},
        {"no key data", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n", kWif,
         "no key data"},
        {"truncated DER", wrapPem("PUBLIC KEY", base64Encode(truncatedDer)), kWif, "DER"},
        {"trailing DER bytes", wrapPem("PUBLIC KEY", base64Encode(trailingDer)), kWif, "DER"},
        {"SubjectPublicKeyInfo under the PKCS#1 label", wrapPem("RSA PUBLIC KEY", body), kWif,
         "DER"},
        {"elliptic-curve key", ecPem, kWif, "not an RSA key"},
        {"missing END line", k.spki.substr(0, k.spki.find("-----END")), kWif,
         "missing the end line"},
        {"END line of the other form", replaceAll(k.spki, "END PUBLIC", "END RSA PUBLIC"), kWif,
         "-----END PUBLIC KEY-----"},
        {"plaintext of k - 10 bytes", k.spki, std::string(256 - 10, 'x'), "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = errorOf(c.pem, c.plaintext);
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

TEST(RsaPkcs1, OnlyAStrongKeyTakesThePlaintext) {
    struct Case {
        unsigned bits;
        std::uint32_t exponent;
        const char* refusal; // nullptr: accepted
    };
    const Case cases[] = {
        {512, 65537, "modulus has 512 bits"},
        {1024, 65537, "modulus has 1024 bits"},
        {2047, 65537, "modulus has 2047 bits"},
        {2048, 65537, nullptr},
        {4096, 65537, nullptr},
        {2048, 3, nullptr},
        {2048, 17, nullptr},
        {2048, 1, "exponent 1 must be odd and at least 3"},
        {2048, 2, "exponent 2 must be odd"},
        {2048, 65536, "exponent 65536 must be odd"},
        {4096, 1, "exponent 1"},
        {512, 1, "too weak"},
        {1024, 3, "too weak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, e = " + std::to_string(c.exponent));
        if (!c.refusal) {
            // A real key with that exponent: what it encrypts, its private key decrypts.
            const TestKey& k = testKey(c.bits, c.exponent);
            for (const std::string* pem : {&k.spki, &k.pkcs1}) {
                const std::string out = rsaEncryptPkcs1v15ToBase64(*pem, kWif);
                EXPECT_EQ(decrypt(k.key.get(), base64Decode(out)), kWif);
            }
            continue;
        }
        const TestKey& k = testKey(c.bits);
        const std::string pem = withExponent(k.key.get(), c.exponent);
        const std::string message = errorOf(pem);
        EXPECT_NE(message.find("RSA public key too weak"), std::string::npos) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        // The same key in the other PEM form is refused the same way.
        if (c.exponent == 65537) {
            EXPECT_EQ(errorOf(k.spki), message);
        }
    }
}
