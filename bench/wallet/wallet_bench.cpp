#include "crypto/bip32.h"
#include "crypto/bip39.h"
#include "crypto/hash.h"
#include "server/wallet_server.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const QString phrase =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";

// The floor: one PBKDF2-HMAC-SHA512 of 2048 rounds, which every key set must pay.
void Pbkdf2Floor(benchmark::State& state) {
    const std::string password = phrase.toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(ombrix::crypto::pbkdf2HmacSha512(
            ombrix::crypto::asBytes(password), ombrix::crypto::asBytes("mnemonic"), 2048, 64));
}
BENCHMARK(Pbkdf2Floor)->Unit(benchmark::kMicrosecond);

// The whole operator key set, as start-up and import compute it.
void AddressWithMnemonic(benchmark::State& state) {
    for (auto _ : state)
        WalletServer::instance().addressWithMnemonic(phrase);
}
BENCHMARK(AddressWithMnemonic)->Unit(benchmark::kMicrosecond);

// The part above the floor: derivations, tweaks and encodings from the master key.
void DeriveAddress(benchmark::State& state) {
    const std::string password = phrase.toStdString();
    const ombrix::crypto::ExtendedKey master =
        ombrix::crypto::masterKeyFromSeed(ombrix::crypto::mnemonicToSeed(password).span());
    for (auto _ : state)
        WalletServer::instance().deriveAddress(master);
}
BENCHMARK(DeriveAddress)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
