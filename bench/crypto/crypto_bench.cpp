// The operator key set from a phrase, beside the bare PBKDF2 that any implementation must pay.
// Target: the key set within 1.5x the PBKDF2 floor.
#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/hash.h"
#include "crypto/hex.h"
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

// The three derivations, tweaks and encodings of the operator key set.
std::string deriveKeySet(const ExtendedKey& master) {
    std::string out;
    for (int i = 10000; i < 10003; ++i) {
        const ExtendedKey node = derivePath(master, "m/86'/0'/0'/0/" + std::to_string(i));
        out += taprootAddress(node.privateKey, "tb");
        out += encodeWif(node.privateKey, kWifTestnet);
        if (i == 10000) out += toHex(compressedPublicKey(node.privateKey));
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
