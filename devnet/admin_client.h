#pragma once

#include <QStringList>

namespace devnet {

// `ombrix-devnet admin <method> [json params] --url <base> --token <t>`: sends one JSON-RPC
// call to a running devnet, prints the result and returns the exit code.
int runAdminClient(const QStringList& arguments);

} // namespace devnet
