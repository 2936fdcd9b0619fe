// Three forms of a stored secret: clear (in forms), transfer (base64 of the UTF-8
// text, for the core's commands) and stored (protected, in the database). Rows
// written by earlier versions hold the transfer form itself and are still read.
import * as protection from "../commands/credentials";
import { utf8ToBase64 } from "../lib/base64";

export function toStoredForm(clear: string): Promise<string> {
  return protection.protect(clear);
}

export function storedToClear(value: string): Promise<string> {
  return protection.unprotect(value);
}

export async function storedToTransfer(value: string): Promise<string> {
  return protection.isStoredForm(value) ? utf8ToBase64(await protection.unprotect(value)) : value;
}
