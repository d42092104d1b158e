// Input: the text of a key file, as a damaged or hand-edited one may be.
// Reading it never fails other than by reading nothing; the values it
// yields, written back, read back as the same values; and writing them
// again gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/framework/registry_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameValues(const TRegistryValues& a, const TRegistryValues& b) {
  if (a.Values().size() != b.Values().size()) return false;
  for (std::size_t i = 0; i < a.Values().size(); ++i) {
    const TRegistryValue& x = a.Values()[i];
    const TRegistryValue& y = b.Values()[i];
    if (x.Name != y.Name || x.Type != y.Type || x.Data != y.Data) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto values = ParseRegistryFile(text);
  if (!values) return 0;
  for (const TRegistryValue& value : values->Values()) {
    // A name that cannot stand on one line is the writer's to refuse.
    if (!CanStoreValueName(value.Name)) return 0;
    Check(values->Find(value.Name) != nullptr);
  }
  const std::string written = FormatRegistryFile(*values);
  Check(written.starts_with("REGEDIT4\n"));
  const auto reread = ParseRegistryFile(written);
  Check(reread.has_value());
  Check(SameValues(*values, *reread));
  Check(FormatRegistryFile(*reread) == written);
  return 0;
}
