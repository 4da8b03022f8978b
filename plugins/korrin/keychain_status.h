#pragma once

// Status codes of the key vault and the item store, in the keychain's numbering so
// that channel messages carry the familiar values.
namespace KeychainStatus {
constexpr int Success = 0;
// No key or item matches.
constexpr int ItemNotFound = -25300;
// An item with this account and service already exists.
constexpr int DuplicateItem = -25299;
// The Secret Service is not reachable (no session bus, no provider) or has no
// default collection.
constexpr int NotAvailable = -25291;
// The collection stayed locked: its unlock was refused or dismissed.
constexpr int AuthFailed = -25293;
// A stored key could not be read back as a P-256 private key.
constexpr int Decode = -26275;
// Any other Secret Service or D-Bus failure.
constexpr int Internal = -26276;
} // namespace KeychainStatus
