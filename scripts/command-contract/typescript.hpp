#pragma once
// The front end's view of the command table, written as TypeScript:
//   names.ts     every command with its argument keys (what the wrapper check reads at run time);
//   types.ts     the records, enumerations and unions the commands take and answer;
//   commands.ts  CommandArgs and CommandResults, keyed by command name (what the typed invoke uses).
//
// A type is written as the codec reads it where a command takes it, and as the
// codec writes it where a command answers it: an optional field may be left
// out or null in an argument, and is null (or left out, for records that skip
// absent fields) in an answer. A type whose two forms differ and that is used
// both ways gets a second declaration, NameInput, for the argument form.
#include "dispatch/command_signature.hpp"

#include <string>
#include <vector>

namespace command_contract {

struct GeneratedFile {
  std::string name;  // relative to the generated folder
  std::string text;
};

// Throws std::runtime_error for a row without a signature.
std::vector<GeneratedFile> typescript_files(const std::vector<dispatch::CommandSignature>& commands,
                                            const json_codec::TypeCatalog& catalog);

}  // namespace command_contract
