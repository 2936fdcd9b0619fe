// Kubeconfig files as users import them: bytes in any encoding, YAML of any
// shape. Reading, merging, choosing a context and making the client's
// settings fail only with KubeconfigError (the import dialog's message); a
// file merged with itself is the same file; a chosen context names the
// cluster and user it came with. Server and proxy addresses and NO_PROXY
// lists from the fuzzer are read without failing.
#include "kube/kubeconfig.hpp"
#include "kube/settings.hpp"
#include "fuzz_check.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace {

bool same(const kube::Kubeconfig& a, const kube::Kubeconfig& b) {
  auto names = [](const auto& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.name);
    return out;
  };
  return a.current_context == b.current_context && names(a.clusters) == names(b.clusters) &&
         names(a.users) == names(b.users) && names(a.contexts) == names(b.contexts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto mode = in.ConsumeIntegralInRange(0, 3);
  if (mode == 0) {
    const std::string url = in.ConsumeRandomLengthString(80);
    const std::string list = in.ConsumeRandomLengthString(80);
    const std::string host = in.ConsumeRandomLengthString(40);
    if (auto parsed = kube::parse_url(url)) FUZZ_CHECK(parsed->base_path.empty() || parsed->base_path[0] == '/');
    (void)kube::proxy_exempt(list, host, in.ConsumeIntegral<std::uint16_t>());
    return 0;
  }
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  kube::Kubeconfig config;
  try {
    config = kube::parse_kubeconfig(kube::decode_kubeconfig_text(bytes), "/nonexistent-kubeconfig-folder");
  } catch (const kube::KubeconfigError&) {
    return 0;
  }
  // A name given twice keeps its first entry, in one file as across files.
  const auto once = kube::merge_kubeconfigs({config});
  FUZZ_CHECK(same(kube::merge_kubeconfigs({config, config}), once));
  kube::Selection chosen;
  try {
    chosen = kube::select_context(config, std::nullopt);
  } catch (const kube::KubeconfigError&) {
    return 0;
  }
  FUZZ_CHECK(chosen.context.name == config.current_context);
  FUZZ_CHECK(chosen.cluster.name == chosen.context.cluster);
  FUZZ_CHECK(chosen.user.name == chosen.context.user || chosen.user.name.empty());
  try {
    (void)kube::make_client_settings(chosen);
  } catch (const kube::KubeconfigError&) {
  }
  return 0;
}
