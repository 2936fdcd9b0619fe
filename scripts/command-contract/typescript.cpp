#include "typescript.hpp"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <utility>

namespace command_contract {
namespace {

using dispatch::CommandSignature;
using json_codec::NamedShape;
using json_codec::Presence;
using json_codec::Shape;
using json_codec::Tagging;

constexpr std::string_view header =
    "// Generated from the core's command table by scripts/command-contract: do not edit.\n"
    "// `make contract` rewrites it; `make test` fails while it differs from the core.\n";

enum class Mode { input, output };

// A JSON string is a TypeScript string literal.
std::string ts_string(std::string_view text) { return util::Json(std::string(text)).dump(); }

std::string property_key(const std::string& key) {
  static const std::regex identifier("[A-Za-z_$][A-Za-z0-9_$]*");
  return std::regex_match(key, identifier) ? key : ts_string(key);
}

class Writer {
 public:
  Writer(const std::vector<CommandSignature>& commands, const json_codec::TypeCatalog& catalog)
      : commands_(commands), named_(catalog.named()), differs_(named_.size(), -1) {
    std::map<std::string, int> seen;
    for (const auto& n : named_) {
      int k = seen[n.name]++;
      base_names_.push_back(k == 0 ? n.name : n.name + std::to_string(k + 1));
    }
    for (const auto& c : commands_) {
      if (!c.described) throw std::runtime_error("command " + c.name + " was added without a signature");
      for (const auto& a : c.args) need(a.shape, Mode::input);
      need(c.result, Mode::output);
    }
  }

  std::vector<GeneratedFile> files() { return {names_file(), types_file(), commands_file()}; }

 private:
  // --- which declarations are needed -------------------------------------------

  // True when the argument and answer forms of a named type are written apart.
  bool differs(std::size_t id) {
    if (differs_[id] >= 0) return differs_[id];
    differs_[id] = 0;  // while its own parts are looked at: a type that holds itself adds nothing
    const NamedShape& n = named_[id];
    bool d = false;
    switch (n.kind) {
      case NamedShape::Kind::record:
        for (const auto& f : n.fields) d = d || f.presence != Presence::required || differs(f.shape);
        break;
      case NamedShape::Kind::enumeration: break;
      case NamedShape::Kind::union_of:
        for (const auto& a : n.alternatives)
          d = d || (a.data ? differs(*a.data) : n.tagging == Tagging::Style::adjacent);
        break;
      case NamedShape::Kind::merged:
        for (const auto& p : n.parts) d = d || differs(p);
        break;
    }
    differs_[id] = d;
    return d;
  }
  bool differs(const Shape& s) {
    if (s.kind == Shape::Kind::named) return differs(s.named);
    return std::any_of(s.items.begin(), s.items.end(), [&](const Shape& i) { return differs(i); });
  }

  // A type that reads as it writes has one declaration, kept under Mode::output.
  Mode form_of(std::size_t id, Mode m) { return differs(id) ? m : Mode::output; }

  void need(const Shape& s, Mode m) {
    for (const auto& i : s.items) need(i, m);
    if (s.kind != Shape::Kind::named) return;
    if (!needed_.emplace(s.named, form_of(s.named, m)).second) return;
    const NamedShape& n = named_[s.named];
    for (const auto& f : n.fields) need(f.shape, m);
    for (const auto& a : n.alternatives)
      if (a.data) need(*a.data, m);
    for (const auto& p : n.parts) need(p, m);
  }

  std::string name_of(std::size_t id, Mode m) {
    m = form_of(id, m);
    bool both = needed_.count({id, Mode::input}) && needed_.count({id, Mode::output});
    return both && m == Mode::input ? base_names_[id] + "Input" : base_names_[id];
  }

  // --- type expressions ----------------------------------------------------------

  std::string expr(const Shape& s, Mode m) {
    switch (s.kind) {
      case Shape::Kind::unknown: return "unknown";
      case Shape::Kind::null: return "null";
      case Shape::Kind::boolean: return "boolean";
      case Shape::Kind::integer:
      case Shape::Kind::number: return "number";
      case Shape::Kind::string: return "string";
      case Shape::Kind::object: return "Record<string, unknown>";
      case Shape::Kind::optional: return expr(s.items.at(0), m) + " | null";
      case Shape::Kind::array: {
        std::string item = expr(s.items.at(0), m);
        return item.find(' ') == std::string::npos ? item + "[]" : "Array<" + item + ">";
      }
      case Shape::Kind::map: return "Record<string, " + expr(s.items.at(0), m) + ">";
      case Shape::Kind::tuple: {
        std::string out = "[";
        for (std::size_t i = 0; i < s.items.size(); ++i) out += (i ? ", " : "") + expr(s.items[i], m);
        return out + "]";
      }
      case Shape::Kind::named: used_.insert(name_of(s.named, m)); return name_of(s.named, m);
    }
    throw std::logic_error("unknown shape");
  }

  std::string field(const json_codec::FieldShape& f, bool skips_absent, Mode m) {
    std::string key = property_key(f.key), type = expr(f.shape, m);
    switch (f.presence) {
      case Presence::required: return key + ": " + type;
      case Presence::defaulted: return m == Mode::input ? key + "?: " + type : key + ": " + type;
      case Presence::optional:
        if (m == Mode::input) return key + "?: " + type + " | null";
        return skips_absent ? key + "?: " + type : key + ": " + type + " | null";
    }
    throw std::logic_error("unknown presence");
  }

  std::string alternative(const NamedShape& n, const json_codec::AlternativeShape& a, Mode m) {
    const std::string tag = "{ " + property_key(n.tag) + ": " + ts_string(a.name);
    switch (n.tagging) {
      case Tagging::Style::external:
        return a.data ? "{ " + property_key(a.name) + ": " + expr(*a.data, m) + " }" : ts_string(a.name);
      case Tagging::Style::adjacent:
        if (a.data) return tag + "; " + property_key(n.content) + ": " + expr(*a.data, m) + " }";
        return m == Mode::input ? tag + "; " + property_key(n.content) + "?: null }" : tag + " }";
      case Tagging::Style::internal: return a.data ? tag + " } & " + expr(*a.data, m) : tag + " }";
    }
    throw std::logic_error("unknown tagging");
  }

  std::string declaration(std::size_t id, Mode m) {
    const NamedShape& n = named_[id];
    const std::string name = name_of(id, m);
    switch (n.kind) {
      case NamedShape::Kind::record: {
        if (n.fields.empty()) return "export type " + name + " = Record<string, never>;\n";
        std::string out = "export interface " + name + " {\n";
        for (const auto& f : n.fields) out += "  " + field(f, n.skips_absent, m) + ";\n";
        return out + "}\n";
      }
      case NamedShape::Kind::enumeration: {
        std::string out = "export type " + name + " =";
        for (const auto& v : n.values) out += "\n  | " + ts_string(v);
        return out + ";\n";
      }
      case NamedShape::Kind::union_of: {
        std::string out = "export type " + name + " =";
        for (const auto& a : n.alternatives) out += "\n  | " + alternative(n, a, m);
        return out + ";\n";
      }
      case NamedShape::Kind::merged: {
        std::string out = "export type " + name + " = ";
        for (std::size_t i = 0; i < n.parts.size(); ++i) out += (i ? " & " : "") + expr(n.parts[i], m);
        return out + ";\n";
      }
    }
    throw std::logic_error("unknown named shape");
  }

  // --- files -------------------------------------------------------------------

  GeneratedFile names_file() {
    std::string out(header);
    out +=
        "\n/** Every command of the core with its argument keys; \"optional\" keys may be left out or null. */\n"
        "export const commandArgKeys = {\n";
    for (const auto& c : commands_) {
      out += "  " + c.name + ": {";
      for (std::size_t i = 0; i < c.args.size(); ++i)
        out += std::string(i ? ", " : " ") + property_key(c.args[i].key) + ": " +
               (c.args[i].optional ? "\"optional\"" : "\"required\"");
      out += c.args.empty() ? "},\n" : " },\n";
    }
    out += "} as const;\n";
    return {"names.ts", out};
  }

  GeneratedFile types_file() {
    std::map<std::string, std::string> declarations;  // by name, so the file reads in order
    for (const auto& [id, m] : needed_) {
      std::string name = name_of(id, m);
      if (!declarations.emplace(name, declaration(id, m)).second)
        throw std::runtime_error("two types are written as " + name + ": rename one of them");
    }
    std::string out(header);
    for (const auto& [name, text] : declarations) out += "\n" + text;
    return {"types.ts", out};
  }

  GeneratedFile commands_file() {
    used_.clear();
    bool channel = false;
    std::string args = "/** What each command takes: the object its arguments are read from. */\n"
                       "export interface CommandArgs {\n";
    std::string results = "/** What each command answers. */\nexport interface CommandResults {\n";
    for (const auto& c : commands_) {
      if (c.args.empty()) {
        args += "  " + c.name + ": Record<string, never>;\n";
      } else {
        args += "  " + c.name + ": {\n";
        for (const auto& a : c.args) {
          std::string type = a.channel ? "Channel<any>" : expr(a.shape, Mode::input);
          channel = channel || a.channel;
          args += "    " + property_key(a.key) + (a.optional ? "?: " + type + " | null" : ": " + type) + ";\n";
        }
        args += "  };\n";
      }
      // The core answers null for a command without a value: nothing to read, as void says.
      const bool nothing = c.result.kind == Shape::Kind::null;
      results += "  " + c.name + ": " + (nothing ? std::string("void") : expr(c.result, Mode::output)) + ";\n";
    }
    std::string out(header);
    out += "\n";
    // Channels carry whatever their command streams; the wrapper names the message type.
    if (channel) out += "import type { Channel } from \"../../bridge\";\n";
    if (!used_.empty()) {
      out += "import type {\n";
      for (const auto& name : used_) out += "  " + name + ",\n";
      out += "} from \"./types\";\n";
    }
    out += "\n" + args + "}\n\n" + results + "}\n\nexport type CommandName = keyof CommandArgs;\n";
    return {"commands.ts", out};
  }

  const std::vector<CommandSignature>& commands_;
  const std::vector<NamedShape>& named_;
  std::vector<int> differs_;  // -1: not yet known
  std::vector<std::string> base_names_;
  std::set<std::pair<std::size_t, Mode>> needed_;
  std::set<std::string> used_;  // type names commands.ts refers to
};

}  // namespace

std::vector<GeneratedFile> typescript_files(const std::vector<CommandSignature>& commands,
                                            const json_codec::TypeCatalog& catalog) {
  return Writer(commands, catalog).files();
}

}  // namespace command_contract
