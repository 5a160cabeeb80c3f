// zip_member_check.hpp - whether a zip member can be unpacked, told before a byte of it is
//
// The reasons and the names of the methods are the same wherever a member is refused: libzip's
// reader in both programs, and the web player's own reader in the page, which has no libzip.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.hpp"
#include "input/zip_archive.hpp"

namespace tilegrab {

// Fails with "unpack zip member" where `member` is encrypted, is compressed by a method the
// reader cannot unpack (`method_supported` false; the description names the method), or states
// a size over `limit`.
Status check_member_readable(const ZipMember& member, const UnpackLimit& limit,
                             bool method_supported);

// The usual name of zip compression method `method` ("Deflate64", "bzip2"), or "" for one
// without a well-known name.
std::string_view zip_method_name(std::uint16_t method);

}  // namespace tilegrab
