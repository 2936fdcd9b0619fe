// Words of a command line: quotes group, a blank separates; a backslash has no escaping role.

export type WordsResult = { ok: true; words: string[] } | { ok: false; unclosed: string };

/**
 * Splits at blanks outside quotes; a double or single quote runs to the same quote and is dropped.
 * An empty pair of quotes is an empty word. An unclosed quote fails, naming the text it opened.
 */
export function splitWords(text: string): WordsResult {
  const { words, unclosedAt } = scan(text);
  return unclosedAt === null ? { ok: true, words } : { ok: false, unclosed: text.slice(unclosedAt, unclosedAt + 40) };
}

/** The words of text typed into a form field: an unclosed quote runs to the end. */
export const wordsOf = (text: string): string[] => scan(text).words;

function scan(text: string): { words: string[]; unclosedAt: number | null } {
  const words: string[] = [];
  let current = "";
  let started = false;
  let quote: string | null = null;
  let quoteAt = 0;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quote) {
      if (ch === quote) quote = null;
      else current += ch;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
      quoteAt = i;
      started = true;
    } else if (/\s/.test(ch)) {
      if (started) words.push(current);
      current = "";
      started = false;
    } else {
      current += ch;
      started = true;
    }
  }
  if (started) words.push(current);
  return { words, unclosedAt: quote ? quoteAt : null };
}

/** The text in double quotes, or in single quotes when it holds a double quote. */
export function quoted(text: string): string {
  return text.includes('"') && !text.includes("'") ? `'${text}'` : `"${text}"`;
}

/** The word as it must be written to come back as one word. */
export function quoteWord(word: string): string {
  return word === "" || /[\s"']/.test(word) ? quoted(word) : word;
}

export const joinWords = (words: string[]): string => words.map(quoteWord).join(" ");
