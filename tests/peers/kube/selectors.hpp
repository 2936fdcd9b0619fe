#pragma once
// Label and field selectors as the API server reads them from a query.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kube {

using Labels = std::map<std::string, std::string>;

struct Requirement {
  enum Op { Equals, NotEquals, In, NotIn, Exists, DoesNotExist } op;
  std::string key;
  std::vector<std::string> values;
};

struct Selector {
  std::vector<Requirement> requirements;
  bool matches(const Labels& values) const;
  bool empty() const { return requirements.empty(); }
};

// nullopt with `error` set on a malformed selector (the server answers 400 with it).
std::optional<Selector> parse_label_selector(const std::string& text, std::string& error);
// Field selectors only know =, == and !=.
std::optional<Selector> parse_field_selector(const std::string& text, std::string& error);

}  // namespace kube
