/*
 * Converts witness programs to segwit addresses and back in two layers: a bech32/bech32m string
 * codec over 5-bit values, and above it the regrouping between bytes and 5-bit groups with the
 * witness version rules. Both directions run the same checksum over the expanded human-readable
 * part followed by the data. Encoding throws CryptoError for bad input, while decoding reports it
 * as Encoding::Invalid or nullopt.
 */
#include "segwit.h"

#include "crypto_error.h"

namespace ombrix::crypto {

namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::uint32_t kBech32Const = 1;
constexpr std::uint32_t kBech32mConst = 0x2bc830a3;
constexpr std::size_t kMaxLength = 90;

// Keeps a 30-bit remainder: the mask leaves 25 bits, so the shift by five cannot outgrow it. The
// five bits pushed out are read into top first, and each one that is set folds in its own
// constant.
std::uint32_t polymod(const std::vector<std::uint8_t>& values) {
    std::uint32_t chk = 1;
    for (std::uint8_t v : values) {
        const std::uint8_t top = static_cast<std::uint8_t>(chk >> 25);
        chk = (chk & 0x1ffffff) << 5 ^ v;
        if (top & 1) chk ^= 0x3b6a57b2;
        if (top & 2) chk ^= 0x26508e6d;
        if (top & 4) chk ^= 0x1ea119fa;
        if (top & 8) chk ^= 0x3d4233dd;
        if (top & 16) chk ^= 0x2a1462b3;
    }
    return chk;
}

// High bits of each character, a zero, then the low five bits: "ab" (97, 98) becomes 3 3 0 1 2.
// Letter case changes the high part, so the checksum holds only for one case and callers pass
// lower case.
std::vector<std::uint8_t> expandHrp(std::string_view hrp) {
    std::vector<std::uint8_t> out;
    out.reserve(hrp.size() * 2 + 1);
    for (char c : hrp)
        out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) >> 5));
    out.push_back(0);
    for (char c : hrp)
        out.push_back(static_cast<std::uint8_t>(c & 31));
    return out;
}

std::uint32_t encodingConst(Encoding e) {
    return e == Encoding::Bech32 ? kBech32Const : kBech32mConst;
}

int charsetValue(char c) {
    for (int i = 0; i < 32; ++i)
        if (kCharset[i] == c) return i;
    return -1;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Regroups bits; pad decides between encoding (pad with zeros) and strict decoding.
bool convertBits(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> in, int fromBits,
                 int toBits, bool pad) {
    // Fewer than toBits bits are pending between values, so at most 12 matter at once for 8 to 5
    // or 5 to 8. Older bits stay in acc and fall off the top of the unsigned value harmlessly;
    // maxv masks them out of each result.
    std::uint32_t acc = 0;
    int bits = 0;
    const std::uint32_t maxv = (1u << toBits) - 1;
    for (std::uint8_t value : in) {
        if (value >> fromBits) return false;
        acc = acc << fromBits | value;
        bits += fromBits;
        while (bits >= toBits) {
            bits -= toBits;
            out.push_back(static_cast<std::uint8_t>(acc >> bits & maxv));
        }
    }
    if (pad) {
        // A 32-byte program has 256 bits: 51 full groups and one bit over, which moves to the top
        // of a 52nd group above four zeros. A 20-byte program fills 32 groups exactly.
        if (bits) out.push_back(static_cast<std::uint8_t>(acc << (toBits - bits) & maxv));
    } else if (bits >= fromBits || (acc << (toBits - bits) & maxv)) {
        // Five or more bits left over mean a superfluous group, and a set bit among them means
        // non-zero padding. Both are refused, so a program has just one accepted grouping.
        return false;
    }
    return true;
}

bool validProgram(int version, std::size_t length) {
    if (version < 0 || version > 16 || length < 2 || length > 40) return false;
    return version != 0 || length == 20 || length == 32;
}

} // namespace

std::string bech32Encode(std::string_view hrp, std::span<const std::uint8_t> values,
                         Encoding encoding) {
    if (encoding == Encoding::Invalid) throw CryptoError("bech32: no encoding given");
    // Counts the separator and six checksum characters too: "bc" with a version and a 32-byte
    // program gives 2 + 1 + 53 + 6 = 62.
    if (hrp.empty() || hrp.size() + 1 + values.size() + 6 > kMaxLength)
        throw CryptoError("bech32: human-readable part or data of invalid length");
    // Upper case is refused because bech32Decode lowers the text before its checksum, which would
    // then no longer match.
    for (char c : hrp)
        if (c < 33 || c > 126 || (c >= 'A' && c <= 'Z'))
            throw CryptoError("bech32: invalid character in the human-readable part");
    std::vector<std::uint8_t> enc = expandHrp(hrp);
    for (std::uint8_t v : values) {
        if (v >> 5) throw CryptoError("bech32: data value above 31");
        enc.push_back(v);
    }
    // Six zeros hold the checksum's place. XORing the constant into the remainder makes polymod
    // over the finished string equal that constant, which is what bech32Decode tests.
    enc.resize(enc.size() + 6);
    const std::uint32_t mod = polymod(enc) ^ encodingConst(encoding);
    std::string out(hrp);
    out.push_back('1');
    for (std::uint8_t v : values)
        out.push_back(kCharset[v]);
    // The 30 bits go out five at a time, highest first: shifts of 25, 20, down to 0.
    for (int i = 0; i < 6; ++i)
        out.push_back(kCharset[(mod >> (5 * (5 - i))) & 31]);
    return out;
}

Bech32Data bech32Decode(std::string_view text) {
    Bech32Data result;
    if (text.size() > kMaxLength) return result;
    bool hasLower = false;
    bool hasUpper = false;
    for (char c : text) {
        if (c < 33 || c > 126) return result;
        hasLower = hasLower || (c >= 'a' && c <= 'z');
        hasUpper = hasUpper || (c >= 'A' && c <= 'Z');
    }
    if (hasLower && hasUpper) return result;
    // The last '1' is the separator: the data alphabet has no '1', but the human-readable part may
    // contain one.
    const std::size_t sep = text.rfind('1');
    // At least six characters must follow the separator, which also keeps the later removal of the
    // checksum from underflowing. npos is tested before the addition, which would wrap.
    if (sep == std::string_view::npos || sep == 0 || sep + 7 > text.size()) return result;
    std::string hrp;
    for (char c : text.substr(0, sep))
        hrp.push_back(lower(c));
    std::vector<std::uint8_t> values;
    for (char c : text.substr(sep + 1)) {
        const int v = charsetValue(lower(c));
        if (v < 0) return result;
        values.push_back(static_cast<std::uint8_t>(v));
    }
    std::vector<std::uint8_t> check = expandHrp(hrp);
    check.insert(check.end(), values.begin(), values.end());
    const std::uint32_t mod = polymod(check);
    Encoding encoding;
    if (mod == kBech32Const)
        encoding = Encoding::Bech32;
    else if (mod == kBech32mConst)
        encoding = Encoding::Bech32m;
    else
        return result;
    values.resize(values.size() - 6);
    result.encoding = encoding;
    result.hrp = std::move(hrp);
    result.values = std::move(values);
    return result;
}

std::string encodeSegwitAddress(std::string_view hrp, int witnessVersion,
                                std::span<const std::uint8_t> program) {
    if (!validProgram(witnessVersion, program.size()))
        throw CryptoError("segwit: invalid witness version or program length");
    std::vector<std::uint8_t> values{static_cast<std::uint8_t>(witnessVersion)};
    // The result can be ignored: a byte never exceeds 8 bits, and padding accepts any remainder.
    convertBits(values, program, 8, 5, true);
    return bech32Encode(hrp, values, witnessVersion == 0 ? Encoding::Bech32 : Encoding::Bech32m);
}

std::optional<SegwitAddress> decodeSegwitAddress(std::string_view hrp, std::string_view address) {
    const Bech32Data data = bech32Decode(address);
    // A string holding only a checksum can decode correctly, so values is tested for empty before
    // the version is read from it.
    if (data.encoding == Encoding::Invalid || data.hrp != hrp || data.values.empty())
        return std::nullopt;
    const int version = data.values[0];
    if (version > 16) return std::nullopt;
    const Encoding expected = version == 0 ? Encoding::Bech32 : Encoding::Bech32m;
    if (data.encoding != expected) return std::nullopt;
    SegwitAddress out;
    out.witnessVersion = version;
    if (!convertBits(out.program, std::span(data.values).subspan(1), 5, 8, false) ||
        !validProgram(version, out.program.size()))
        return std::nullopt;
    return out;
}

} // namespace ombrix::crypto
