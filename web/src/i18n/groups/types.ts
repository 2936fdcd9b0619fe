// A feature's own translation keys, kept beside the others of its namespace.
export type Table = { [key: string]: string | Table };

export interface LocaleGroup {
  ns: "translation" | "kubernetes";
  /** Keys (relative to the namespace) whose translations may stay as in English: technical words, literal examples. */
  keptAsIs?: string[];
  tables: { en: Table; zh: Table; ja: Table; es: Table };
}
