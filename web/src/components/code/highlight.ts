// The syntax highlighter, loaded on first use; each grammar and theme is its own piece.
import type { ShikiTransformer } from "shiki";

export const LIGHT_THEME = "github-light";
export const DARK_THEME = "github-dark-default";

let transformers: Promise<ShikiTransformer[]> | null = null;
function notationTransformers(): Promise<ShikiTransformer[]> {
  transformers ??= import("@shikijs/transformers").then((t) => [
    t.transformerNotationHighlight(),
    t.transformerNotationDiff(),
    t.transformerNotationFocus(),
    t.transformerNotationWordHighlight(),
    t.transformerNotationErrorLevel(),
  ]);
  return transformers;
}

/** Both colour schemes in one pass: the dark colours switch on under the class "dark". */
export async function highlightToHtml(code: string, language: string): Promise<string> {
  const [{ codeToHtml }, extra] = await Promise.all([import("shiki"), notationTransformers()]);
  return codeToHtml(code, {
    lang: language,
    themes: { light: LIGHT_THEME, dark: DARK_THEME },
    defaultColor: "light",
    transformers: extra,
  });
}
