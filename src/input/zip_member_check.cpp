// zip_member_check.cpp - whether a zip member can be unpacked, told before a byte of it is
#include "input/zip_member_check.hpp"

#include <string>

namespace tilegrab {
namespace {

constexpr int kMebibyteShift = 20;

// The methods of the zip format's list that archives of songs are found with, by their numbers
// there and their names.
struct MethodName {
  std::uint16_t method;
  std::string_view name;
};
constexpr MethodName kMethodNames[] = {
    {0, "none (stored)"}, {1, "Shrink"},   {6, "Implode"}, {8, "deflate"},
    {9, "Deflate64"},     {12, "bzip2"},   {14, "LZMA"},   {93, "Zstandard"},
    {95, "xz"},           {97, "WavPack"}, {98, "PPMd"},
};

}  // namespace

Status check_member_readable(const ZipMember& member, const UnpackLimit& limit,
                             bool method_supported) {
  if (member.encrypted) {
    return failed(
        Failure(kUnpackMemberStep, "it is encrypted, and tilegrab reads no encrypted member"));
  }
  if (!method_supported) {
    const std::string_view name = zip_method_name(member.method);
    std::string description = "compressed with ";
    description += name.empty() ? "an unknown method" : name;
    description += " (zip method " + std::to_string(member.method) +
                   "), which tilegrab cannot unpack; unzip or 7z can, and zip packs the files "
                   "again with deflate";
    return failed(Failure(kUnpackMemberStep, std::move(description)));
  }
  if (member.size > limit.bytes) {
    return failed(Failure(kUnpackMemberStep, "it would unpack to " + std::to_string(member.size) +
                                                 " bytes, over the limit of " +
                                                 std::to_string(limit.bytes) + " (" +
                                                 std::to_string(limit.bytes >> kMebibyteShift) +
                                                 " MiB) for " + std::string(limit.member_kind)));
  }
  return {};
}

std::string_view zip_method_name(std::uint16_t method) {
  for (const MethodName& known : kMethodNames) {
    if (known.method == method) {
      return known.name;
    }
  }
  return "";
}

}  // namespace tilegrab
