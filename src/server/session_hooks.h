#pragma once

// Hands the session what its logout and key derivation need from the layers above it: the
// shared pollers stopped, this user's daemon ended, the wallet's derivation. The application
// installs it once at start; tests of the core install it in their fixtures.
class SessionHooks {
public:
    static void install();
};
