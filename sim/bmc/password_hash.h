// User passwords as the simulated BMC keeps them in its state file: a random
// salt and the SHA-256 digest of salt and password, both in hexadecimal, so
// the file does not reveal the password. No command the program sends reads
// a password back; testing one compares digests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morva::sim {

// The SHA-256 digest of `bytes`.
std::vector<uint8_t> Sha256(const std::vector<uint8_t>& bytes);

// 16 random bytes in hexadecimal.
std::string NewPasswordSalt();

// Hexadecimal SHA-256 of the salt's bytes followed by the password's.
std::string PasswordDigest(const std::string& saltHex, const std::vector<uint8_t>& password);

}  // namespace morva::sim
