/*
 * Computes HMAC-SHA256 through mbedTLS's generic message-digest interface, and returns an empty
 * result on any failure.
 */
#include <mbedtls/md.h>

#include "notify/hmac_os.h"

namespace pelko::os {

Bytes HmacSha256(std::string_view key, std::string_view message) {
    const mbedtls_md_info_t* sha256 = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
    if (!sha256) return {};
    unsigned char digest[MBEDTLS_MD_MAX_SIZE];
    // A zero-length key still needs a valid pointer.
    static const unsigned char kNoKey = 0;
    const unsigned char* keyBytes = key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    if (mbedtls_md_hmac(sha256, keyBytes, key.size(), reinterpret_cast<const unsigned char*>(message.data()),
                        message.size(), digest) != 0)
        return {};
    // The buffer is sized for the largest digest, but only the SHA-256 length (32 bytes) is kept.
    return Bytes(std::string(reinterpret_cast<const char*>(digest), mbedtls_md_get_size(sha256)));
}

}  // namespace pelko::os
