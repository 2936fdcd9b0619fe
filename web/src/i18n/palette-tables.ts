// The command palette's tables: the base tables, which hold every key the palette
// shows (its own group, the shared words, the state names); the feature groups are
// the main window's pages' and are not loaded into the palette's page.
import en from "./locales/en";
import es from "./locales/es";
import ja from "./locales/ja";
import zh from "./locales/zh";

export const paletteResources = { en, zh, ja, es };
