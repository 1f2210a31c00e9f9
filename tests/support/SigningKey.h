// A fresh Ed25519 key pair made with OpenSSL, signing bytes or, as Sparkle 2 does, their digest.
// Header-only so any test can use it without linking more than OpenSSL's crypto library.
#pragma once

#include "CastwardenKit/support/Base64.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace CastwardenTest {

class SigningKey {
public:
    SigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_keygen_init(context.get());
        EVP_PKEY_keygen(context.get(), &key);
        m_key.reset(key);
    }

    std::string publicKeyBase64() const {
        std::vector<std::uint8_t> raw(32);
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(m_key.get(), raw.data(), &length);
        return CastwardenKit::Base64::encode(raw);
    }

    // The Ed25519 signature of the bytes themselves, in Base64.
    std::string sign(std::span<const std::uint8_t> message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        std::vector<std::uint8_t> signature(64);
        std::size_t length = signature.size();
        static const std::uint8_t empty = 0;
        EVP_DigestSign(context.get(), signature.data(), &length, message.empty() ? &empty : message.data(),
                       message.size());
        return CastwardenKit::Base64::encode(signature);
    }

    // The Sparkle 2 form: the signature covers the archive's SHA-512 digest.
    std::string signDigest(std::span<const std::uint8_t> archive) const {
        std::vector<std::uint8_t> digest(64);
        unsigned int length = 0;
        EVP_Digest(archive.data(), archive.size(), digest.data(), &length, EVP_sha512(), nullptr);
        return sign(digest);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
};

} // namespace CastwardenTest
