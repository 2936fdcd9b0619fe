// The shell's application information.
import { invoke } from "../bridge";

export const getVersion = () => invoke<string>("plugin:app|version");
export const getName = () => invoke<string>("plugin:app|name");
