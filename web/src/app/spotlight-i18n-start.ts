// Imported first by the palette's bundle: its translation tables, before its views render.
import { paletteResources } from "../i18n/palette-tables";
import { initI18nWith } from "../i18n/instance";

initI18nWith(paletteResources);
