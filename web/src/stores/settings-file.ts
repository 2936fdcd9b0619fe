// Where the settings live: the command-palette window reads the same key without
// creating the settings store.
export const SETTINGS_FILE = "persist.json";
export const SETTINGS_KEY = "persist";
