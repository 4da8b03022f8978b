// The operator key set from a phrase, beside the bare PBKDF2 that any implementation must pay.
// Goal: the key set within 1.15x the PBKDF2 floor (scripts/bench measures it).
#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/hash.h"
#include "crypto/hex.h"
#include "crypto/segwit.h"
#include "crypto/taproot.h"
#include "crypto/wif.h"

#include <benchmark/benchmark.h>

using namespace ombrix::crypto;

namespace {

const char kPhrase[] =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

void Pbkdf2Floor(benchmark::State& state) {
    for (auto _ : state) {
        SecureBytes seed = pbkdf2HmacSha512(asBytes(kPhrase), asBytes("mnemonic"), 2048, 64);
        benchmark::DoNotOptimize(seed.data());
    }
}

// The operator key set as the wallet derives it: m/86'/0'/0'/0 once, then the last step, the
// tweak and the encodings per key.
std::string deriveKeySet(const ExtendedKey& master) {
    static constexpr std::uint32_t indices[] = {10000, 10001, 10002};
    std::string out;
    for (const ExtendedKey& node : deriveChildren(derivePath(master, "m/86'/0'/0'/0"), indices)) {
        const TaprootKey key = taprootKey(node.privateKey);
        out += encodeSegwitAddress("tb", 1, key.outputKey);
        out += encodeWif(node.privateKey, kWifTestnet);
        if (node.childNumber == 10000) out += toHex(key.publicKey);
    }
    return out;
}

// What one call of the wallet's addressWithMnemonic computes.
void OperatorKeySet(benchmark::State& state) {
    for (auto _ : state) {
        const std::string out = deriveKeySet(masterKeyFromSeed(mnemonicToSeed(kPhrase)));
        benchmark::DoNotOptimize(out.data());
    }
}

// The part above the floor: derivations, tweaks and encodings alone.
void DerivationOnly(benchmark::State& state) {
    const ExtendedKey master = masterKeyFromSeed(mnemonicToSeed(kPhrase));
    for (auto _ : state) {
        const std::string out = deriveKeySet(master);
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(Pbkdf2Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(OperatorKeySet)->Unit(benchmark::kMicrosecond);
BENCHMARK(DerivationOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
