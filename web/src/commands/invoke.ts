// The one way page code sends a command to the core.
import { invoke as send, type InvokeArgs } from "../bridge";
import type { CommandArgs, CommandName, CommandResults } from "./generated/commands";

// Commands whose every argument may be left out are sent without an argument object.
type ArgsOf<K extends CommandName> = {} extends CommandArgs[K] ? [args?: CommandArgs[K]] : [args: CommandArgs[K]];

/** Sends a command of the core: its name, argument keys and types and its answer are the core's own. */
export function invoke<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<CommandResults[K]> {
  return send<CommandResults[K]>(name, args[0] ?? {});
}

/**
 * Sends a command the core does not have yet. Its name is on pending-commands.txt, the backlog
 * the contract test keeps exact: once the core has it, the test asks for `invoke` instead.
 */
export function invokePending<T = unknown>(name: string, args?: InvokeArgs): Promise<T> {
  return send<T>(name, args);
}
