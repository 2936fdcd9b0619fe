// Imported first by the main window's bundle: the translation tables load with the bundle,
// not with the entry script, so the entry document reaches its load event sooner.
import { initI18n } from "../i18n";

initI18n();
